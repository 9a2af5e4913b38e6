// The player harness itself, on a hand-made movie: frame k of a movie must be
// captured exactly, nested clips that loop included, and the same frame twice
// must give the same picture. Independent of the project's encoder.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openPlayer } from "./lib/ruffle.mjs";
import { describe, differingPixels, measure } from "./lib/picture.mjs";
import * as S from "./lib/swfbytes.mjs";
import zlib from "node:zlib";

// Root: 9 frames; a blue square moves 10 px right on each root frame; a looping
// 4-frame sprite (no stop) moves a red square 40 px right on each of its frames.
function loopingMovie() {
    const clip = [];
    for (let f = 0; f < 4; ++f) {
        const m = S.translate((10 + 40 * f) * 20, 0);
        clip.push(f === 0 ? S.placeObject2(1, 1, m) : S.moveObject2(1, m), S.SHOW_FRAME);
    }
    const root = [S.defineRectangle(1, 0, 10, 20, 20, [255, 0, 0, 255]),
        S.defineRectangle(3, 0, 60, 10, 10, [0, 0, 255, 255]), S.defineSprite(2, 4, clip),
        S.placeObject2(1, 2, S.translate(0, 0)), S.placeObject2(2, 3, S.translate(200, 0)), S.SHOW_FRAME];
    for (let k = 2; k <= 9; ++k) root.push(S.moveObject2(2, S.translate(200 * k, 0)), S.SHOW_FRAME);
    return S.movie({ width: 200, height: 100, fps: 12, frameCount: 9, tags: root });
}

function compressed(fws) {
    const out = Buffer.concat([Buffer.from(fws.subarray(0, 8)), zlib.deflateSync(fws.subarray(8), { level: 9 })]);
    out[0] = 0x43;
    return out;
}

let player;
before(async () => {
    player = await openPlayer();
});
after(async () => {
    await player?.close();
});

test("frame k of the root and of a looping nested clip, compressed or not", async () => {
    const fws = loopingMovie();
    for (const [bytes, k] of [[fws, 1], [fws, 2], [compressed(fws), 3], [fws, 6], [compressed(fws), 9]]) {
        const pic = await player.capture(bytes, k);
        const red = measure(pic, { region: { x0: 0, y0: 0, x1: 200, y1: 40 } });
        const blue = measure(pic, { region: { x0: 0, y0: 50, x1: 200, y1: 100 } });
        assert.equal(blue.box?.x0, 10 * k, `root frame ${k}: blue square ${describe(blue)}`);
        assert.equal(red.box?.x0, 10 + 40 * ((k - 1) % 4), `root frame ${k}: looping clip ${describe(red)}`);
        assert.equal(red.count, 400);
    }
});

test("the same frame captured twice is the same picture", async () => {
    const fws = loopingMovie();
    const a = await player.capture(fws, 7);
    const b = await player.capture(fws, 7);
    assert.equal(differingPixels(a, b), 0);
});

test("a frame past the end of the root is refused", async () => {
    await assert.rejects(player.capture(loopingMovie(), 10), /has 9 frames/);
});
