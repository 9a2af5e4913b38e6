// The command's movies stop on their last frame with every clip in them, so
// the last picture stays: a movie played on, untouched, long past its end shows
// exactly its last frame, also where clips below the root would loop (the
// effect sprite, the out-phase mask of WindowBlind, the composite of a framed
// effect).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { make, tempDir } from "./lib/kirotext.mjs";
import { openPlayer } from "./lib/ruffle.mjs";
import { differingPixels, measure } from "./lib/picture.mjs";

const dir = tempDir();
let player;
before(async () => {
    player = await openPlayer();
});
after(async () => {
    await player?.close();
});

const rows = [
    // effect, arguments, what the last frame shows
    ["Fade", ["--in", "0.5", "--hold", "0.5", "--out", "0.5"], "nothing"],
    ["WindowBlind", ["--in", "0.5", "--hold", "0.5", "--out", "0.5"], "nothing"],
    ["Drop", ["--in", "1", "--hold", "0.5", "--out", "0"], "text"],
    ["Snap_Wink", ["--in", "1", "--before", "0.5"], "text"],
    ["Snap_Wave", ["--in", "1", "--before", "0.5", "--after", "0.5"], "text"],
];

for (const [effect, args, shows] of rows) {
    test(`${effect} keeps its last picture`, async () => {
        const made = make(dir, effect, "Hello", ["--fps", "12", ...args]);
        const last = await player.capture(made.bytes, made.frames);
        const played = await player.settle(made.bytes);
        assert.equal(differingPixels(last, played, 8), 0, "the movie moved on after its last frame");
        const m = measure(played);
        if (shows === "nothing") assert.equal(m.count, 0, "the last frame shows something");
        else assert.ok(m.count > 50, "the last frame shows no text");
    });
}

test("--loop lets the movie go on past its last frame", async () => {
    const made = make(dir, "Fade", "Hello", ["--fps", "12", "--in", "0.5", "--hold", "0.5", "--out", "0.5", "--loop"]);
    const last = await player.capture(made.bytes, made.frames);
    assert.equal(measure(last).count, 0);
    // Played on, a looping Fade is seen again at some point: sample a few times.
    let seen = false;
    for (let i = 0; i < 5 && !seen; ++i) {
        try {
            seen = measure(await player.settle(made.bytes, { playMs: 400 + 137 * i })).count > 0;
        } catch {
            seen = true; // the picture kept changing: it is still playing
        }
    }
    assert.ok(seen, "a looping movie stayed on its blank last frame");
});
