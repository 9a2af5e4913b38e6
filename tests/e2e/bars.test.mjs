// Underline and strike-out played in Ruffle: the bar runs under the text
// alone, from the first glyph to the last, in the static text block, under the
// letters of the letter effects and under the type-writer's typed line, so the
// picture does not jump where one hands over to the other. The blanks that pad
// a line draw no bar; the caller's blank between the two words keeps its own,
// so the bar is one unbroken run.
//
// A frame's bar is measured on one pixel row: the row of the block's bar, where
// the longest run of dark pixels is the bar. The text begins and ends with a
// straight stem (H, d) and has no descender to cross the underline.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { make, tempDir } from "./lib/kirotext.mjs";
import { openPlayer } from "./lib/ruffle.mjs";

const TEXT = "Hello world";
const NORMAL = ["--in", "1", "--hold", "1", "--out", "1", "--fps", "12"]; // in 1-12, hold 13-24, out 25-36
const SNAP = ["--in", "1", "--before", "1", "--after", "1", "--fps", "12"]; // block 1-12, effect 13-24, block 25-36
// A bar reaches past its end glyph's ink by that glyph's side bearing, under
// 5 px for H and d at 36 px; the padding a bar must not run under is two
// blanks, 23 px.
const BEARING = 6;

const dir = tempDir();
let player;
before(async () => {
    player = await openPlayer();
});
after(async () => {
    await player?.close();
});

const dark = (pic, x, y) => {
    const i = (y * pic.width + x) * 4;
    return 255 - Math.min(pic.data[i], pic.data[i + 1], pic.data[i + 2]) >= 128;
};

/** The longest run of dark pixels on row y: { x0, x1 } (x1 exclusive), or null. */
function runOn(pic, y) {
    let best = null;
    for (let x = 0, start = -1; x <= pic.width; ++x) {
        const d = x < pic.width && dark(pic, x, y);
        if (d && start < 0) start = x;
        if (!d && start >= 0) {
            if (!best || x - start > best.x1 - best.x0) best = { x0: start, x1: x };
            start = -1;
        }
    }
    return best;
}

/**
 * The bar of a picture of the text at rest: the row with the longest dark run,
 * that run, and the ink of the glyphs (dark columns on the rows more than one
 * pixel away from the bar's rows).
 */
function barAndGlyphs(pic) {
    let bar = null;
    const runs = [];
    for (let y = 0; y < pic.height; ++y) {
        const r = runOn(pic, y);
        runs.push(r);
        if (r && (!bar || r.x1 - r.x0 > bar.x1 - bar.x0)) bar = { y, ...r };
    }
    if (!bar) return { bar: { y: -1, x0: NaN, x1: NaN }, glyphs: { x0: NaN, x1: NaN } }; // fails every check
    const barRows = runs.map((r) => !!r && r.x1 - r.x0 >= bar.x1 - bar.x0 - 2);
    const glyphs = { x0: Infinity, x1: -Infinity };
    for (let y = 0; y < pic.height; ++y) {
        if (barRows[y] || barRows[y - 1] || barRows[y + 1]) continue;
        for (let x = 0; x < pic.width; ++x) {
            if (!dark(pic, x, y)) continue;
            glyphs.x0 = Math.min(glyphs.x0, x);
            glyphs.x1 = Math.max(glyphs.x1, x + 1);
        }
    }
    return { bar, glyphs };
}

const near = (a, b, tol) => Math.abs(a - b) <= tol;
const span = (r) => (r ? `${r.x0}..${r.x1}` : "no bar");

/**
 * What is wrong with one movie (messages naming the effect; none when right): the block on `blocks` frames has its bar under its first
 * and last glyph (and the same bar on each); on each [frame, ends] of `frames`
 * the bar on the block's row has its begin and/or end (ends: "both", "begin",
 * "end") where the block's has them; on each frame of `typed` the bar begins
 * where the block's does and ends under the last glyph typed so far.
 */
async function checkBars(effect, args, { blocks, frames = [], typed = [] }) {
    const made = make(dir, effect, TEXT, args);
    const failures = [];
    let block = null;
    for (const f of blocks) {
        const { bar, glyphs } = barAndGlyphs(await player.capture(made.bytes, f));
        if (!near(bar.x0, glyphs.x0, BEARING) || !near(bar.x1, glyphs.x1, BEARING))
            failures.push(`frame ${f} (block): bar ${span(bar)} is not under the glyphs ${span(glyphs)}`);
        if (block && (bar.y !== block.y || !near(bar.x0, block.x0, 1) || !near(bar.x1, block.x1, 1)))
            failures.push(`frame ${f} (block): bar ${span(bar)} on row ${bar.y}, ` +
                `frame ${blocks[0]} has ${span(block)} on row ${block.y}`);
        block ??= bar;
    }
    for (const [f, ends] of frames) {
        const run = runOn(await player.capture(made.bytes, f), block.y);
        const begins = !!run && near(run.x0, block.x0, 1), finishes = !!run && near(run.x1, block.x1, 1);
        if ((ends !== "end" && !begins) || (ends !== "begin" && !finishes))
            failures.push(`frame ${f}: bar ${span(run)} on row ${block.y}, the block's is ${span(block)} ` +
                `(${ends === "both" ? "both ends" : `its ${ends}`} should match)`);
    }
    for (const f of typed) {
        const { bar, glyphs } = barAndGlyphs(await player.capture(made.bytes, f));
        if (!near(bar.x0, block.x0, 1) || !near(bar.x1, glyphs.x1, BEARING))
            failures.push(`frame ${f} (typed): bar ${span(bar)}, typed glyphs ${span(glyphs)}, ` +
                `the block's bar ${span(block)}`);
    }
    return failures.map((f) => `${effect} ${f}`);
}

const LETTER_EFFECTS = ["Drop", "Drop2", "Float", "FloatDown", "Bleb", "Shot", "Quiver"];
// Which ends of the bar stand still at the first and last frame of each snap
// effect: the sweeps start at the first letter and end at the last one.
const SNAP_EFFECTS = [
    ["Snap_Rotate", [[24, "both"]]],
    ["Snap_Wink", [[13, "both"]]],
    ...["Snap_Wave", "Snap_Piano", "Snap_Magnifier", "Snap_Magnifier2"].map((e) => [e, [[13, "end"], [24, "begin"]]]),
    ["Snap_Belch", [[24, "both"]]],
];

for (const style of ["--underline", "--strikeout"]) {
    test(`${style}: the letters hand over to the block with the same bar (${LETTER_EFFECTS.join(", ")})`, async () => {
        const failures = [];
        for (const effect of LETTER_EFFECTS)
            failures.push(...await checkBars(effect, [...NORMAL, style, "--seed", "7"], { blocks: [25], frames: [[24, "both"]] }));
        assert.deepEqual(failures, []);
    });

    test(`${style}: snap effects framed by the block keep the bar's ends`, async () => {
        const failures = [];
        for (const [effect, frames] of SNAP_EFFECTS)
            failures.push(...await checkBars(effect, [...SNAP, style], { blocks: [12, 25], frames }));
        assert.deepEqual(failures, []);
    });

    test(`${style}: the type-writer's bar runs under the typed letters only`, async () => {
        // 11 letters over 12 frames: frames 3, 5 and 11 show "Hel", "Hello" and "Hello worl".
        assert.deepEqual(await checkBars("TypeWriter", [...NORMAL, style],
            { blocks: [25], frames: [[24, "both"]], typed: [3, 5, 11] }), []);
    });
}
