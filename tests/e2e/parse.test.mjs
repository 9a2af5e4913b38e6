// Movies written by `kirotext make`, read by the independent npm package
// swf-parser: header, tags, sprites and dictionary order.
import assert from "node:assert/strict";
import { test } from "node:test";
import { make, tempDir } from "./lib/kirotext.mjs";
import { problems, readMovie, reachable, tagCensus } from "./lib/swf.mjs";

const dir = tempDir();

async function build(effect, text, args) {
    const made = make(dir, effect, text, args);
    const movie = await readMovie(made.bytes);
    assert.deepEqual(problems(movie), [], `${effect} ${args.join(" ")}: structural problems`);
    return { made, movie };
}

/** The one sprite the root places (the effect, or the snap composite). */
function effectSprite(movie) {
    const places = movie.root.frames.flat().filter((t) => t.type === movie.T.PlaceObject && t.characterId !== undefined);
    assert.equal(places.length, 1, "the root places exactly one object");
    const entry = movie.dictionary.get(places[0].characterId);
    assert.equal(entry?.type, movie.T.DefineSprite, "the root places a sprite");
    return { place: places[0], sprite: movie.sprites.get(places[0].characterId) };
}

test("header and root timeline follow the options, compressed and uncompressed", async () => {
    const cases = [
        // effect, args, signature, fps, stage, frames
        ["Fade", ["--in", "1", "--hold", "0.5", "--out", "1"], "CWS", 12, [400, 300], 12 + 6 + 12],
        ["fade", ["--in", "1", "--hold", "0", "--out", "0.5", "--uncompressed", "--fps", "24", "--stage", "320x200"],
            "FWS", 24, [320, 200], 24 + 12],
        ["0", ["--in", "0.5", "--hold", "0.5", "--out", "0.5", "--fps", "12.5", "--background", "#102030"], "CWS", 12.5,
            [400, 300], 6 + 6 + 6],
    ];
    for (const [effect, args, signature, fps, [w, h], frames] of cases) {
        const { movie } = await build(effect, "Hello", args);
        const what = `${effect} ${args.join(" ")}`;
        assert.equal(movie.signature, signature, what);
        assert.ok(movie.version >= 8, what);
        assert.equal(movie.frameRate, fps, what);
        assert.deepEqual([movie.width, movie.height], [w, h], what);
        assert.equal(movie.frameCount, frames, what);
        const { place, sprite } = effectSprite(movie);
        assert.equal(sprite.frameCount, frames, `${what}: the effect sprite has as many frames as the root`);
        assert.deepEqual([place.matrix.translateX, place.matrix.translateY], [w * 10, h * 10], `${what}: placed at the stage centre`);
        // The root stops on its last frame (a frame action there), unless --loop.
        const last = movie.root.frames.at(-1);
        assert.ok(last.some((t) => t.type === movie.T.DoAction), `${what}: a frame action on the last root frame`);
    }
    const { movie } = await build("None", "Hi", ["--background", "102030"]);
    const bg = movie.tags.find((t) => t.type === movie.T.SetBackgroundColor);
    assert.deepEqual(bg?.color, { r: 0x10, g: 0x20, b: 0x30 });
});

test("--loop leaves the root without a stop", async () => {
    const { movie } = await build("Fade", "Hello", ["--loop", "--in", "0.5", "--hold", "0", "--out", "0.5"]);
    assert.ok(!movie.root.frames.flat().some((t) => t.type === movie.T.DoAction));
});

test("fonts, texts and shapes the effects need are embedded and defined before use", async () => {
    const cases = [
        ["Fade", "Hello\nworld", [], ["DefineFont", "DefineText"]],
        ["WindowBlind", "Blinds", [], ["DefineFont", "DefineText", "DefineShape"]],
        ["Box", "Box", ["--uncompressed"], ["DefineFont", "DefineText", "DefineShape"]],
        ["Drop", "Drop", ["--bold", "--underline"], ["DefineFont", "DefineText", "DoAction"]],
        ["Snap_Wink", "Wink", ["--before", "0.5", "--after", "0.5"], ["DefineFont", "DefineText"]],
    ];
    for (const [effect, text, args, needed] of cases) {
        const { movie } = await build(effect, text, args);
        const census = tagCensus(movie);
        for (const kind of needed) assert.ok(census[kind] > 0, `${effect}: no ${kind} (${JSON.stringify(census)})`);
        const { place } = effectSprite(movie);
        const shown = reachable(movie, place.characterId);
        // Every glyph a text draws exists in its font.
        for (const id of shown) {
            const e = movie.dictionary.get(id);
            if (e?.type !== movie.T.DefineText) continue;
            let font = null;
            for (const r of e.tag.records) {
                if (r.fontId !== undefined) font = movie.dictionary.get(r.fontId)?.tag;
                assert.ok(font?.glyphs?.length, `${effect}: text ${id} without an embedded font`);
                for (const g of r.entries) assert.ok(g.index < font.glyphs.length, `${effect}: text ${id} glyph ${g.index}`);
            }
        }
        // Every definition in the file is used by the effect (nothing stray).
        for (const [id] of movie.dictionary) assert.ok(shown.has(id), `${effect}: character ${id} is never shown`);
    }
});

test("sprites that must stop carry their stop action: the letter clips of Drop", async () => {
    const { movie } = await build("Drop", "abc", ["--in", "1", "--hold", "0", "--out", "0"]);
    const clips = [...movie.sprites.entries()].filter(([, s]) => s.frames.at(-1).some((t) => t.type === movie.T.DoAction));
    assert.ok(clips.length >= 3, `letter clips with a stop on their last frame: ${clips.length}`);
});

test("the structure checker itself catches the faults players trip over", async () => {
    const S = await import("./lib/swfbytes.mjs");
    const rect = S.defineRectangle(1, 0, 0, 10, 10, [0, 0, 0, 255]);
    const cases = [
        ["placed before its definition", [S.placeObject2(1, 1, S.translate(0, 0)), rect, S.SHOW_FRAME], 1, /before its definition/],
        ["sprite using a later definition", [S.defineSprite(2, 1, [S.placeObject2(1, 1, S.translate(0, 0)), S.SHOW_FRAME]), rect,
            S.placeObject2(1, 2, S.translate(0, 0)), S.SHOW_FRAME], 1, /uses character 1, which is defined later/],
        ["sprite frame count", [rect, S.defineSprite(2, 3, [S.placeObject2(1, 1, S.translate(0, 0)), S.SHOW_FRAME]),
            S.placeObject2(1, 2, S.translate(0, 0)), S.SHOW_FRAME], 1, /sprite 2: frame count 3 but 1 ShowFrame/],
        ["header frame count", [rect, S.placeObject2(1, 1, S.translate(0, 0)), S.SHOW_FRAME], 2, /root: frame count 2 but 1/],
        ["occupied depth", [rect, S.placeObject2(1, 1, S.translate(0, 0)), S.SHOW_FRAME, S.placeObject2(1, 1, S.translate(20, 0)),
            S.SHOW_FRAME], 2, /occupied depth/],
        ["trailing control tags", [rect, S.placeObject2(1, 1, S.translate(0, 0)), S.SHOW_FRAME, S.moveObject2(1, S.translate(20, 0))],
            1, /after the last ShowFrame/],
    ];
    for (const [what, tags, frameCount, expected] of cases) {
        const found = problems(await readMovie(S.movie({ width: 100, height: 100, fps: 12, frameCount, tags })));
        assert.ok(found.some((p) => expected.test(p)), `${what}: ${JSON.stringify(found)}`);
    }
    const sound = [rect, S.placeObject2(1, 1, S.translate(0, 0)), S.SHOW_FRAME, S.moveObject2(1, S.translate(20, 0)), S.SHOW_FRAME];
    assert.deepEqual(problems(await readMovie(S.movie({ width: 100, height: 100, fps: 12, frameCount: 2, tags: sound }))), []);
});
