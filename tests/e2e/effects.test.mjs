// Every catalogue effect built by `kirotext make`, parsed by swf-parser and
// played in Ruffle, checked at frames where the picture is known. Each row of the
// table is one test; a row whose effect is not built yet fails.
//
// Timing of the rows: 12 fps; normal effects 1 s in, 1 s hold, 1 s out, so frames
// 1-12 are the in phase, 13-24 the hold, 25-36 the out phase. Snap effects 1 s
// framed by 1 s of static text before and after: 1-12 before, 13-24 the effect,
// 25-36 after. Pictures are judged against the plain text at rest (None), drawn
// with the same text, font and stage.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { list, make, tempDir } from "./lib/kirotext.mjs";
import { openPlayer } from "./lib/ruffle.mjs";
import { describe as say, differingPixels, measure } from "./lib/picture.mjs";
import { problems, readMovie } from "./lib/swf.mjs";

const TEXT = "Hello";
const NORMAL = ["--in", "1", "--hold", "1", "--out", "1", "--fps", "12"];
const SNAP = ["--in", "1", "--before", "1", "--after", "1", "--fps", "12"];
const TALL = ["--stage", "400x500"]; // room above the line for the drops

const dir = tempDir();
let player;
const references = new Map();

before(async () => {
    player = await openPlayer();
});
after(async () => {
    await player?.close();
});

/** The plain text at rest on the same stage: None, frame 1. */
async function reference(stageArgs) {
    const key = stageArgs.join(" ");
    if (!references.has(key)) {
        const made = make(dir, "None", TEXT, [...NORMAL, ...stageArgs]);
        const pic = await player.capture(made.bytes, 1);
        references.set(key, { pic, m: measure(pic), made });
    }
    return references.get(key);
}

// ---- judgements -----------------------------------------------------------

const near = (a, b, tol) => Math.abs(a - b) <= tol;

function atRest(m, ref) {
    const a = m.box, b = ref.m.box;
    return !!a && near(a.x0, b.x0, 1) && near(a.x1, b.x1, 1) && near(a.y0, b.y0, 1) && near(a.y1, b.y1, 1) &&
        near(m.count, ref.m.count, ref.m.count * 0.12) && m.maxInk > 0.9;
}
const at = (what, fn) => Object.assign(fn, { what });

const rest = at("the text at rest, opaque, where None draws it", (m, ref) => atRest(m, ref));
const invisible = at("nothing visible", (m) => m.count === 0);
const faint = (lo, hi) => at(`the text at its place, faint (darkest ink ${lo}..${hi})`, (m, ref) =>
    !!m.box && near(m.box.cx, ref.m.box.cx, 2) && near(m.box.cy, ref.m.box.cy, 2) && m.maxInk >= lo && m.maxInk <= hi);
const centredOnStage = at("the text centred on the stage (x = 200)", (m) => !!m.box && near(m.box.cx, 200, 1.5));
const moved = at("the picture differs from the text at rest", (m, ref, ctx) =>
    !!m.box && differingPixels(ctx.pic, ref.pic, 32) > 60);

/** Centre of the block when it flies: D = stage/2 + block/2, x = fraction × D. */
const flyAt = (fraction) => at(`the text flown to x = 200 + ${fraction} × D`, (m, ref, ctx) => {
    const d = 200 + ctx.made.blockWidth / 2;
    return !!m.box && near(m.box.cx, ref.m.box.cx + fraction * d, 2) && near(m.box.width, ref.m.box.width, 1);
});

// ---- the table --------------------------------------------------------------

const rows = [
    ["None", NORMAL, [[12, rest], [12, centredOnStage], [36, rest]]],
    ["Fade", NORMAL, [[6, faint(0.25, 0.75)], [12, rest], [24, rest], [30, faint(0.25, 0.75)], [36, invisible]]],
    ["ZoomOut", NORMAL, [
        [3, at("larger than at rest, centred, fainter", (m, ref) =>
            !!m.box && m.box.width > ref.m.box.width * 1.15 && near(m.box.cx, ref.m.box.cx, 2) && m.maxInk < 0.9)],
        [12, rest], [36, invisible]]],
    ["Rotate", NORMAL, [
        [3, at("turned by 90 degrees at a quarter of its size: taller than wide, centred", (m, ref) =>
            !!m.box && m.box.height > m.box.width && m.box.height < ref.m.box.width * 0.5 && near(m.box.cx, ref.m.box.cx, 2))],
        [12, rest], [36, invisible]]],
    ["FlyFromLeft", NORMAL, [[6, flyAt(-0.5)], [12, rest], [30, flyAt(0.5)]]],
    ["FlyFromRight", NORMAL, [[6, flyAt(0.5)], [12, rest], [30, flyAt(-0.5)]]],
    ["UniteH", NORMAL, [
        [6, at("near copy half a block to the left, far copy at the right edge", (m, ref, ctx) =>
            !!m.box && near(m.box.x0, ref.m.box.x0 - ctx.made.blockWidth / 2, 2) && m.box.x1 >= 399 &&
            measure(ctx.pic, { region: { x0: ref.m.box.x1 + 5, y0: 0, x1: ref.m.box.x0 + 195, y1: 300 } }).count === 0)],
        [12, rest], [24, rest], [36, invisible]]],
    ["UniteV", NORMAL, [
        [6, at("two copies apart vertically, centred horizontally", (m, ref) =>
            !!m.box && m.box.height > ref.m.box.height * 1.5 && near(m.box.cx, ref.m.box.cx, 1.5))],
        [12, rest], [24, rest], [36, invisible]]],
    ["WindowBlind", NORMAL, [
        [6, at("part of the text through half-open blinds", (m, ref) =>
            !!m.box && m.count > ref.m.count * 0.15 && m.count < ref.m.count * 0.85 &&
            m.box.x0 >= ref.m.box.x0 - 1 && m.box.x1 <= ref.m.box.x1 + 1 && m.box.y0 >= ref.m.box.y0 - 1)],
        [12, rest], [24, rest], [36, invisible]]],
    ["Box", NORMAL, [
        [2, at("little of the text through the narrow frame", (m, ref) => m.count < ref.m.count * 0.5)],
        [12, rest], [24, rest],
        [30, at("the middle of the text through the shrinking box", (m, ref) =>
            !!m.box && m.box.width < ref.m.box.width * 0.8 && near(m.box.cx, ref.m.box.cx, 3))],
        [36, invisible]]],
    ["TypeWriter", NORMAL, [
        [6, at("only the first letters, from the left edge of the line", (m, ref) =>
            !!m.box && near(m.box.x0, ref.m.box.x0, 1) && m.box.width < ref.m.box.width * 0.85 &&
            m.box.width > ref.m.box.width * 0.15)],
        [12, rest], [30, faint(0.25, 0.75)], [36, invisible]]],
    ["Drop", [...NORMAL, ...TALL], [
        [5, at("a letter high above its place, falling", (m, ref) => !!m.box && m.box.y0 < ref.m.box.y0 - 20)],
        [12, rest], [24, rest], [30, faint(0.25, 0.75)], [36, invisible]]],
    ["Drop2", [...NORMAL, ...TALL], [
        [5, at("a letter high above its place", (m, ref) => !!m.box && m.box.y0 < ref.m.box.y0 - 20)],
        [12, rest], [24, rest], [36, invisible]]],
    ...["Float", "FloatDown", "Bleb", "Shot"].map((e) => [e, NORMAL, [
        [6, moved], [12, rest], [24, rest], [30, faint(0.25, 0.75)], [36, invisible]]]),
    ["Quiver", [...NORMAL, "--seed", "7"], [[6, moved], [12, rest], [30, faint(0.25, 0.75)], [36, invisible]]],
    // A normal effect framed by static text: 12 frames before, 6 + 6 + 6 of Fade, 12 after.
    ["Fade", ["--in", "0.5", "--hold", "0.5", "--out", "0.5", "--before", "1", "--after", "1", "--fps", "12"], [
        [6, rest], [15, faint(0.25, 0.75)], [24, rest], [30, invisible], [31, rest], [42, rest]]],
    ["Snap_None", SNAP, [[6, rest], [18, rest], [30, rest]]],
    ["Snap_Rotate", SNAP, [
        [6, rest],
        [15, at("turned by 90 degrees: taller than wide", (m, ref) =>
            !!m.box && m.box.height > m.box.width && near(m.box.cx, ref.m.box.cx, 2))],
        [24, rest], [30, rest]]],
    ["Snap_Wink", SNAP, [[6, rest], [14, rest], [17, faint(0.15, 0.4)], [20, rest], [30, rest]]],
    ["Snap_Wave", SNAP, [
        [6, rest],
        [18, at("letters shrunk from the top", (m, ref) => !!m.box && m.box.y0 > ref.m.box.y0 + 2 && m.box.height < ref.m.box.height)],
        [30, rest]]],
    ["Snap_Piano", SNAP, [
        [6, rest],
        [18, at("a struck letter sunk below the line", (m, ref) => !!m.box && m.box.y1 > ref.m.box.y1 + 2 && near(m.box.y0, ref.m.box.y0, 1))],
        [30, rest]]],
    ...["Snap_Magnifier", "Snap_Magnifier2"].map((e) => [e, SNAP, [
        [6, rest],
        [18, at("a magnified letter: the text larger than at rest", (m, ref) =>
            !!m.box && (m.box.height > ref.m.box.height + 2 || m.box.width > ref.m.box.width + 2))],
        [30, rest]]]),
    ["Snap_Belch", SNAP, [[6, rest], [13, moved], [18, moved], [24, rest], [30, rest]]],
];

/** Frames of a row: each duration given at 12 fps (no ties occur in the table). */
function expectedFrames(args) {
    let frames = 0;
    for (const option of ["--in", "--hold", "--out", "--before", "--after"]) {
        const at = args.indexOf(option);
        if (at >= 0) frames += Math.round(12 * Number(args[at + 1]));
    }
    return frames;
}

for (const [effect, args, checks] of rows) {
    test(`${effect}: ${checks.map(([f, c]) => `frame ${f} ${c.what}`).join("; ")}`, async () => {
        const stageArgs = args.includes("--stage") ? TALL : [];
        const ref = await reference(stageArgs);
        const made = make(dir, effect, TEXT, args);
        const movie = await readMovie(made.bytes);
        assert.deepEqual(problems(movie), [], `${effect}: structural problems`);
        assert.equal(movie.frameCount, expectedFrames(args), `${effect}: frame count`);
        const failures = [];
        for (const [frame, check] of checks) {
            const pic = await player.capture(made.bytes, frame);
            const m = measure(pic);
            if (!check(m, ref, { pic, made }))
                failures.push(`frame ${frame}: expected ${check.what}; got ${say(m)} (text at rest: ${say(ref.m)})`);
        }
        assert.deepEqual(failures, []);
    });
}

test("the text is drawn in its colour", async () => {
    const made = make(dir, "None", TEXT, [...NORMAL, "--color", "#2060F0"]);
    const pic = await player.capture(made.bytes, 1);
    const m = measure(pic);
    assert.ok(m.count > 0, say(m));
    // The most inked pixel carries the text colour itself (antialiasing only blends towards white).
    let best = null;
    for (let i = 0; i < pic.data.length; i += 4) {
        const ink = 765 - pic.data[i] - pic.data[i + 1] - pic.data[i + 2];
        if (!best || ink > best.ink) best = { ink, rgb: [pic.data[i], pic.data[i + 1], pic.data[i + 2]] };
    }
    for (const [got, want] of best.rgb.map((v, k) => [v, [0x20, 0x60, 0xf0][k]])) assert.ok(Math.abs(got - want) <= 3, `${best.rgb}`);
});

test("every catalogue entry builds with its default times, parses and plays", async () => {
    const entries = list();
    assert.equal(entries.length, 26);
    const failures = [];
    for (const e of entries) {
        try {
            const made = make(dir, e.id, TEXT, []);
            const movie = await readMovie(made.bytes);
            const found = problems(movie);
            if (found.length) throw new Error(found.join("; "));
            const inTime = e.type === "snap" ? e.defaultTime : e.defaultTime / 3;
            const lastIn = Math.max(1, Math.round(12 * inTime)); // no ties at 12 fps for these times
            const m = measure(await player.capture(made.bytes, lastIn));
            if (!m.count) throw new Error(`nothing visible on frame ${lastIn}, the last of the in phase`);
        } catch (err) {
            failures.push(`${e.id} ${e.name}: ${err.message.split("\n")[0]}`);
        }
    }
    assert.deepEqual(failures, []);
});
