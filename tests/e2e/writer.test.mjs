// Pixels of movies built straight through the movie model (the program
// movies/TestMovies.cpp writes them with expected.json, the geometry the model
// gives), played in Ruffle: texts where their alignment code and line box put
// them and in their colour, alpha as a fraction of the colour, a hole that
// shows what lies beneath, a growing mask sprite, a nested clip that stops.
//
// Edges are judged with a threshold at half the contrast between the ink and
// the background: an antialiased edge at x = e then crosses it at the pixel
// nearest e, so a measured edge is within a pixel of the model's.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { tempDir } from "./lib/kirotext.mjs";
import { openPlayer } from "./lib/ruffle.mjs";
import { describe as say, differingPixels, measure, pixel } from "./lib/picture.mjs";
import { problems, readMovie } from "./lib/swf.mjs";

/** Runs the movie program (KIROTEXT_TEST_MOVIES, else the second argument) into a temporary folder. */
function writeMovies() {
    const program = process.env.KIROTEXT_TEST_MOVIES ?? process.argv[3];
    if (!program || !fs.existsSync(program))
        throw new Error("set KIROTEXT_TEST_MOVIES to the kirotext_test_movies program (build that target)");
    const dir = tempDir();
    const r = spawnSync(program, [dir], { encoding: "utf8" });
    if (r.status !== 0) throw new Error(`${program} failed (status ${r.status}): ${r.stderr}`);
    const expected = JSON.parse(fs.readFileSync(path.join(dir, "expected.json"), "utf8"));
    const bytes = (name) => fs.readFileSync(path.join(dir, name));
    return { expected, bytes };
}

const { expected: E, bytes } = writeMovies();
let player;
before(async () => {
    player = await openPlayer();
});
after(async () => {
    await player?.close();
});

const near = (got, want, tol) => Math.abs(got - want) <= tol;
const sameColour = (got, want, tol = 3) => want.every((v, k) => Math.abs(got[k] - v) <= tol);
const contrast = (colour, background) => Math.max(...colour.map((v, k) => Math.abs(v - background[k])));

/** Pixels of a region (exclusive ends) where two pictures differ by more than `tolerance`. */
function differingIn(a, b, { x0, y0, x1, y1 }, tolerance) {
    let n = 0;
    for (let y = y0; y < y1; ++y)
        for (let x = x0; x < x1; ++x)
            if (!sameColour(pixel(a, x, y), pixel(b, x, y).slice(0, 3), tolerance)) ++n;
    return n;
}

test("every test movie is sound for swf-parser", async () => {
    for (const movie of [E.text, E.alpha, E.hole, E.mask, E.nested]) {
        for (const file of [movie.file, movie.reference].filter(Boolean))
            assert.deepEqual(problems(await readMovie(bytes(file))), [], file);
    }
});

// Alignment 0 puts the pen start at X, 2 centres the measured width on X,
// 1 ends it at X; the line box starts at Y, the baseline an ascent below.
const penStartOf = { 0: (t) => t.x, 2: (t) => t.x - t.width / 2, 1: (t) => t.x - t.width };

test("texts in a real font: left edge, centre and right edge on X, line top on Y, in their colour", async () => {
    const movie = E.text;
    const pic = await player.capture(bytes(movie.file), 1);
    const failures = [];
    for (const t of movie.texts) {
        const region = { x0: 0, x1: movie.width, y0: Math.floor(t.y), y1: Math.ceil(t.y + t.ascent + t.descent) };
        const m = measure(pic, { background: movie.background, threshold: contrast(t.color, movie.background) / 2, region });
        const name = `alignment ${t.align} at (${t.x}, ${t.y})`;
        if (!m.box) {
            failures.push(`${name}: ${say(m)}`);
            continue;
        }
        // The span of the measured width, recovered from the ink and the glyphs' side bearings.
        const start = m.box.x0 - t.glyphs.left;
        const end = m.box.x1 + (t.width - t.glyphs.right);
        const want = penStartOf[t.align](t);
        if (!near(start, want, 1) || !near(end, want + t.width, 1))
            failures.push(`${name}: spans ${start.toFixed(2)}..${end.toFixed(2)}, the model ${want.toFixed(2)}..${(want + t.width).toFixed(2)} (${say(m)})`);
        const baseline = t.y + t.ascent;
        if (!near(m.box.y0, baseline + t.glyphs.top, 1) || !near(m.box.y1, baseline + t.glyphs.bottom, 1))
            failures.push(`${name}: ink rows ${m.box.y0}..${m.box.y1}, the model ${(baseline + t.glyphs.top).toFixed(2)}..${(baseline + t.glyphs.bottom).toFixed(2)}`);
        // The most inked pixel is the colour itself (antialiasing only blends towards the background).
        let best = null;
        for (let y = region.y0; y < region.y1; ++y)
            for (let x = 0; x < movie.width; ++x) {
                const p = pixel(pic, x, y);
                const ink = contrast(p.slice(0, 3), movie.background);
                if (!best || ink > best.ink) best = { ink, p };
            }
        if (!sameColour(best.p, t.color)) failures.push(`${name}: darkest pixel ${best.p.slice(0, 3)}, colour ${t.color}`);
    }
    assert.deepEqual(failures, []);
});

test("alpha 255, 128 and 0: the colour, about half of it over the background, nothing", async () => {
    const movie = E.alpha;
    const pic = await player.capture(bytes(movie.file), 1);
    for (const { alpha, rect } of movie.rects) {
        const want = movie.color.map((c, k) => movie.background[k] + ((c - movie.background[k]) * alpha) / 255);
        for (const [x, y] of [[rect.left + 2, rect.top + 2], [(rect.left + rect.right) >> 1, (rect.top + rect.bottom) >> 1], [rect.right - 3, rect.bottom - 3]]) {
            const got = pixel(pic, x, y);
            assert.ok(sameColour(got, want), `alpha ${alpha} at (${x}, ${y}): ${got.slice(0, 3)}, expected about ${want.map(Math.round)}`);
        }
    }
});

test("a rectangle with a hole: the ring in its colour, the hole shows what lies beneath", async () => {
    const { outer, hole, under, ringColor, underColor, background, file } = E.hole;
    const pic = await player.capture(bytes(file), 1);
    // Inside (or outside) a rectangle by at least a pixel; the one-pixel band on its edge is antialiased.
    const inside = (r, x, y) => x >= r.left + 1 && x < r.right - 1 && y >= r.top + 1 && y < r.bottom - 1;
    const outside = (r, x, y) => x < r.left - 1 || x >= r.right + 1 || y < r.top - 1 || y >= r.bottom + 1;
    const wrong = [];
    let ring = 0, beneath = 0, stage = 0;
    for (let y = outer.top + 1; y < outer.bottom - 1; ++y) {
        for (let x = outer.left + 1; x < outer.right - 1; ++x) {
            let want;
            if (outside(hole, x, y)) (want = ringColor), ++ring;
            else if (!inside(hole, x, y)) continue;
            else if (inside(under, x, y)) (want = underColor), ++beneath;
            else if (outside(under, x, y)) (want = background), ++stage;
            else continue;
            const got = pixel(pic, x, y);
            if (!sameColour(got, want)) wrong.push(`(${x}, ${y}) ${got.slice(0, 3)} not ${want}`);
        }
    }
    assert.ok(ring > 0 && beneath > 0 && stage > 0);
    assert.deepEqual(wrong.slice(0, 10), [], `${wrong.length} pixels of the ring and hole are wrong`);
});

test("a mask sprite whose rectangle grows frame by frame reveals more of the text each frame", async () => {
    const movie = E.mask;
    const reference = await player.capture(bytes(movie.reference), 1);
    const full = measure(reference);
    assert.ok(full.count > 0, "the unmasked text is not drawn");
    const rows = { y0: 0, y1: movie.height };
    let previous = 0;
    for (let k = 1; k <= movie.frames; ++k) {
        const right = movie.maskRight[k - 1];
        const pic = await player.capture(bytes(movie.file), k);
        // Left of the mask's edge the text as unmasked, right of it nothing; the edge column itself is left out.
        const seen = measure(pic, { region: { ...rows, x0: 0, x1: right - 1 } });
        const differing = differingIn(pic, reference, { ...rows, x0: 0, x1: right - 1 }, 8);
        const beyond = measure(pic, { region: { ...rows, x0: right + 1, x1: movie.width } });
        assert.equal(differing, 0, `frame ${k}: left of x = ${right} the text differs from the unmasked one in ${differing} pixels`);
        assert.equal(beyond.count, 0, `frame ${k}: right of x = ${right}: ${say(beyond)}`);
        assert.ok(seen.count > previous, `frame ${k}: ${seen.count} px of ink, frame ${k - 1} showed ${previous}`);
        previous = seen.count;
    }
    assert.ok(previous > full.count * 0.9, `the last frame shows ${previous} of ${full.count} px of the text`);
});

test("a nested clip with a stop action holds its last picture while the root plays on", async () => {
    const { squares, frames, innerFrames, file, background } = E.nested;
    const shown = (pic) => squares.filter((s) => !sameColour(pixel(pic, (s.left + s.right) >> 1, (s.top + s.bottom) >> 1), background, 8)).length;
    const last = await player.capture(bytes(file), innerFrames);
    for (const k of [1, 2, innerFrames, innerFrames + 1, 7, frames]) {
        const pic = await player.capture(bytes(file), k);
        assert.equal(shown(pic), Math.min(k, innerFrames), `root frame ${k}: squares shown`);
        if (k >= innerFrames) assert.equal(differingPixels(pic, last, 8), 0, `root frame ${k} differs from frame ${innerFrames}`);
    }
    // Played untouched (no freeze), long past the root's own stop on its last frame.
    assert.equal(differingPixels(await player.settle(bytes(file)), last, 8), 0, "the clip moved on after its stop");
});
