// The native renderer against Ruffle: every catalogue effect is built, drawn
// by `kirotext render` (frames read back from the .swf through our reader)
// and played by Ruffle, and the two pictures of frames in each phase agree:
// ink boxes within 1 px, ink centroids within 0.5 px, at least 99 % of the
// pixels within 24/255.
//
// Timing: 12 fps. Normal effects 1 s in, 1 s hold, 1 s out: frames 1-12 in,
// 13-24 hold, 25-36 out. Snap effects 1 s framed by 1 s of static text before
// and after: 1-12 before, 13-24 the effect, 25-36 after.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { compare, judge } from "./lib/compare.mjs";
import { kirotextBinary, list, make, tempDir } from "./lib/kirotext.mjs";
import { decodePng } from "./lib/picture.mjs";
import { openPlayer } from "./lib/ruffle.mjs";

const TEXT = "Hello, Kiro";
const NORMAL = ["--in", "1", "--hold", "1", "--out", "1", "--fps", "12"];
const SNAP = ["--in", "1", "--before", "1", "--after", "1", "--fps", "12"];
// In and out frames where things move, one of the hold; the snap effects'
// own frames in the middle, and the static text around them.
const NORMAL_FRAMES = [6, 9, 18, 27, 31];
const SNAP_FRAMES = [6, 14, 17, 21, 30];
// Letter effects drop and float from above: give them room.
const TALL = new Set(["Drop", "Drop2", "Float", "FloatDown", "Bleb", "Shot"]);

const dir = tempDir();
let player;

before(async () => {
    player = await openPlayer();
});
after(async () => {
    await player?.close();
});

/** The native pictures of every frame of an .swf, through `kirotext render --frames`. */
function renderFrames(swf) {
    const out = path.join(dir, path.basename(swf, ".swf"));
    const r = spawnSync(kirotextBinary(), ["render", swf, "-o", `${out}.png`, "--frames", out], { encoding: "utf8" });
    if (r.status !== 0) throw new Error(`kirotext render ${swf} failed (${r.status}): ${r.stderr}`);
    return (frame) => decodePng(fs.readFileSync(path.join(out, `frame-${String(frame).padStart(4, "0")}.png`)));
}

test("the comparison measures what it says on pictures it knows", () => {
    const pic = (x0, y0, w, h, size = 20) => {
        const data = new Uint8Array(size * size * 4).fill(255);
        for (let y = y0; y < y0 + h; ++y)
            for (let x = x0; x < x0 + w; ++x) data.fill(0, (y * size + x) * 4, (y * size + x) * 4 + 3);
        return { width: size, height: size, data };
    };
    const same = compare(pic(4, 4, 6, 6), pic(4, 4, 6, 6));
    assert.deepEqual(judge(same), []);
    const moved = compare(pic(4, 4, 6, 6), pic(5, 4, 6, 6));
    assert.equal(moved.boxDelta, 1);
    assert.equal(moved.centroidDelta, 1);
    assert.equal(moved.agreement, 1 - 12 / 400);
    assert.equal(judge(moved).length, 2, "a box 1 px off is within the limit");
    assert.equal(judge(compare(pic(4, 4, 6, 6), pic(6, 4, 6, 6))).length, 3);
    assert.equal(compare(pic(0, 0, 0, 0), pic(3, 3, 1, 1)).boxDelta, Infinity);
});

// Every catalogue entry, and bars under letters that hand over to the block.
const rows = [...list().map((e) => [e.name, e.type === "snap", []]),
    ["Float", false, ["--underline", "--strikeout"]]];

for (const [name, snap, style] of rows) {
    test(`${name}${style.length ? " " + style.join(" ") : ""}: the native pictures agree with Ruffle's`, async () => {
        const args = [...(snap ? SNAP : NORMAL), "--size", "48", "--seed", "7", ...style,
            ...(TALL.has(name) ? ["--stage", "400x400"] : [])];
        const made = make(dir, name, TEXT, args);
        const native = renderFrames(made.file);
        const failures = [];
        for (const frame of snap ? SNAP_FRAMES : NORMAL_FRAMES) {
            const ruffle = await player.capture(made.bytes, frame);
            const found = judge(compare(native(frame), ruffle));
            if (found.length) failures.push(`frame ${frame}: ${found.join("; ")}`);
        }
        assert.deepEqual(failures, []);
    });
}
