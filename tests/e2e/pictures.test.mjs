// The picture files the command writes, read by independent decoders: WebP by
// the webp tools (webpmux lists the frames, their rectangles, durations,
// blending and the loop count; dwebp decodes each frame; the frames are
// composed here as the WebP container says), GIF by ImageMagick (frames
// composed as a viewer shows them, delays). Each animation is checked against
// the PNG of every movie frame: at the time frame k starts, the animation
// shows that frame's picture.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { kirotextBinary, tempDir } from "./lib/kirotext.mjs";
import { decodePng } from "./lib/picture.mjs";

const dir = tempDir();
const FPS = 12;
// 6 frames in, 3 hold, 6 out: the hold frames repeat a picture.
const TIMES = ["--in", "0.5", "--hold", "0.25", "--out", "0.5", "--fps", String(FPS), "--stage", "160x60", "--size", "20"];
const FRAMES = 15;

function run(cmd, args) {
    const r = spawnSync(cmd, args, { encoding: "latin1", maxBuffer: 1 << 28 });
    if (r.status !== 0) throw new Error(`${cmd} ${args.join(" ")} failed (${r.status}): ${r.stderr}`);
    return r.stdout;
}

/** The frames of a GIF as ImageMagick composes them, each as RGBA pixels. */
function decodeGifFrames(file, width, height) {
    const raw = Buffer.from(run("convert", [file, "-coalesce", "-depth", "8", "rgba:-"]), "latin1");
    const size = width * height * 4;
    assert.equal(raw.length % size, 0, `${file}: decoded bytes are not whole frames`);
    const frames = [];
    for (let at = 0; at < raw.length; at += size) frames.push(raw.subarray(at, at + size));
    return frames;
}

/** Canvas, loop count and frames (rectangle, duration in ms, dispose, blend) of a WebP by webpmux. */
function webpInfo(file) {
    const info = run("webpmux", ["-info", file]);
    const canvas = /Canvas size: (\d+) x (\d+)/.exec(info);
    const loop = /Loop Count\s*:\s*(\d+)/.exec(info);
    const frames = [...info.matchAll(/^\s*\d+:\s+(\d+)\s+(\d+)\s+\S+\s+(\d+)\s+(\d+)\s+(\d+)\s+(\S+)\s+(\S+)/gm)].map((m) => ({
        width: Number(m[1]), height: Number(m[2]), x: Number(m[3]), y: Number(m[4]), duration: Number(m[5]),
        dispose: m[6], blend: m[7] === "yes",
    }));
    return { width: Number(canvas[1]), height: Number(canvas[2]), loop: Number(loop[1]), frames,
        durations: frames.map((f) => f.duration) };
}

/** RGBA pixels of a PAM file as dwebp writes it. */
function readPam(bytes) {
    const header = bytes.toString("latin1", 0, 200);
    const end = header.indexOf("ENDHDR\n") + 7;
    return bytes.subarray(end);
}

/** The frames of a WebP animation as a viewer shows them: each decoded by dwebp and composed on the canvas. */
function decodeWebPFrames(file, info) {
    const canvas = new Uint8Array(info.width * info.height * 4);
    const shown = [];
    info.frames.forEach((f, n) => {
        const one = path.join(dir, `frame-${n}.webp`), pam = path.join(dir, `frame-${n}.pam`);
        run("webpmux", ["-get", "frame", String(n + 1), file, "-o", one]);
        run("dwebp", [one, "-pam", "-o", pam]);
        const px = readPam(fs.readFileSync(pam));
        for (let y = 0; y < f.height; ++y)
            for (let x = 0; x < f.width; ++x) {
                const s = (y * f.width + x) * 4, d = ((f.y + y) * info.width + f.x + x) * 4;
                const a = px[s + 3] / 255;
                if (!f.blend || a === 1) {
                    canvas.set(px.subarray(s, s + 4), d);
                    continue;
                }
                // Source over the canvas, straight alpha.
                const da = canvas[d + 3] / 255, oa = a + da * (1 - a);
                for (let c = 0; c < 3; ++c)
                    canvas[d + c] = oa ? Math.round((px[s + c] * a + canvas[d + c] * da * (1 - a)) / oa) : 0;
                canvas[d + 3] = Math.round(oa * 255);
            }
        shown.push(canvas.slice());
        if (f.dispose === "background")
            for (let y = 0; y < f.height; ++y) canvas.fill(0, ((f.y + y) * info.width + f.x) * 4, ((f.y + y) * info.width + f.x + f.width) * 4);
    });
    return shown;
}

/** Delays in 1/100 s and the screen size of a GIF by ImageMagick. */
function gifInfo(file) {
    const lines = run("identify", ["-format", "%T %W %H\n", file]).trim().split("\n");
    const [, width, height] = lines[0].split(" ").map(Number);
    return { width, height, durations: lines.map((l) => Number(l.split(" ")[0]) * 10), loop: null };
}

let serial = 0;
/** `kirotext make EFFECT TEXT -o <temp>.EXT ...args`: the path written. */
function makePicture(ext, args) {
    const file = path.join(dir, `picture-${++serial}.${ext}`);
    run(kirotextBinary(), ["make", "Fade", "Hi!", "-o", file, ...TIMES, ...args]);
    return file;
}

const start = (k, unit) => Math.round((k * unit) / FPS);

/**
 * The largest channel difference between a decoded RGBA frame and the PNG of a
 * movie frame, colours weighted by their alpha (the colour of a transparent
 * pixel does not show).
 */
function maxDifference(a, png) {
    let worst = 0;
    const b = png.data;
    for (let i = 0; i < a.length; i += 4) {
        for (let c = 0; c < 3; ++c)
            worst = Math.max(worst, Math.abs((a[i + c] * a[i + 3] - b[i + c] * b[i + 3]) / 255));
        worst = Math.max(worst, Math.abs(a[i + 3] - b[i + 3]));
    }
    return Math.round(worst);
}

const cases = [
    // name, extension, extra options, time unit of the format (ms), largest channel difference allowed
    ["lossless WebP", "webp", [], 1000, 0],
    ["lossy WebP at quality 90", "webp", ["--quality", "90"], 1000, 40],
    ["transparent WebP", "webp", ["--transparent"], 1000, 0],
    ["GIF", "gif", [], 100, 6],
    ["looping GIF", "gif", ["--loop"], 100, 6],
];

for (const [name, ext, extra, unit, tolerance] of cases) {
    test(`${name}: size, frame times and every frame's picture as decoders read them`, () => {
        const frames = path.join(dir, `${name.replace(/\W/g, "_")}-frames`);
        const file = makePicture(ext, [...extra, "--frames", frames]);
        const pngs = Array.from({ length: FRAMES }, (_, k) =>
            decodePng(fs.readFileSync(path.join(frames, `frame-${String(k + 1).padStart(4, "0")}.png`))));
        assert.equal(fs.readdirSync(frames).length, FRAMES, "one PNG per frame");

        const info = ext === "webp" ? webpInfo(file) : gifInfo(file);
        assert.deepEqual([info.width, info.height], [160, 60]);
        const loops = extra.includes("--loop");
        if (ext === "webp") assert.equal(info.loop, loops ? 0 : 1, "loop count: once unless --loop");
        else assert.equal(fs.readFileSync(file).includes("NETSCAPE2.0"), loops, "loop extension only with --loop");
        // The total time is the movie's; each frame starts when its movie frame does.
        const total = info.durations.reduce((a, b) => a + b, 0);
        assert.equal(total, start(FRAMES, unit) * (1000 / unit), `${name}: total time`);
        const decoded = ext === "webp" ? decodeWebPFrames(file, info) : decodeGifFrames(file, 160, 60);
        assert.equal(decoded.length, info.durations.length, "decoded frames match the frame table");
        assert.ok(decoded.length < FRAMES, "the repeated hold pictures are merged into longer frames");
        const failures = [];
        for (let k = 0, shown = 0, ends = info.durations[0]; k < FRAMES; ++k) {
            const at = start(k, unit) * (1000 / unit);
            while (at >= ends) ends += info.durations[++shown];
            const d = maxDifference(decoded[shown], pngs[k]);
            if (d > tolerance) failures.push(`frame ${k + 1} (animation frame ${shown + 1}): channels differ by up to ${d}`);
        }
        assert.deepEqual(failures, []);
    });
}

test("a GIF above 50 fps leaves out frames shorter than GIF players hold them, and keeps its total time", () => {
    const file = path.join(dir, "fast.gif");
    run(kirotextBinary(), ["make", "Fade", "Hi!", "-o", file, "--in", "0.3", "--hold", "0", "--out", "0.3",
        "--fps", "120", "--stage", "160x60", "--size", "20"]);
    const { durations } = gifInfo(file);
    assert.ok(durations.every((d) => d >= 20), `every delay at least 2/100 s: ${durations}`);
    assert.equal(durations.reduce((a, b) => a + b, 0), 600, "72 frames at 120 fps last 0.6 s");
    // The last picture is the movie's last frame: the text faded out.
    const last = decodeGifFrames(file, 160, 60).at(-1);
    assert.ok(last.every((v, i) => i % 4 === 3 || v === 255), "the animation ends on the empty stage");
});

test("the contact sheet holds the chosen frames, labelled, in a grid", () => {
    const frames = path.join(dir, "sheet-frames");
    const sheet = decodePng(fs.readFileSync(makePicture("png", ["--frames", frames, "--sheet-frames", "1,6,9,15"])));
    // 2 x 2 cells of 160 x (60 + 20) with 4 px gaps.
    assert.deepEqual([sheet.width, sheet.height], [2 * 164 + 4, 2 * 84 + 4]);
    const cell = (n, k) => {
        const png = decodePng(fs.readFileSync(path.join(frames, `frame-${String(k).padStart(4, "0")}.png`)));
        const x0 = 4 + (n % 2) * 164, y0 = 4 + Math.floor(n / 2) * 84;
        let worst = 0;
        for (let y = 0; y < 60; ++y)
            for (let x = 0; x < 160; ++x)
                for (let c = 0; c < 3; ++c)
                    worst = Math.max(worst, Math.abs(sheet.data[((y0 + y) * sheet.width + x0 + x) * 4 + c] - png.data[(y * 160 + x) * 4 + c]));
        return worst;
    };
    [1, 6, 9, 15].forEach((k, n) => assert.ok(cell(n, k) <= 1, `cell ${n + 1} shows frame ${k}`));
});
