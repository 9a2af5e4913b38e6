// Compares what two sets of .swf files show, frame by frame, read with the
// independent swf-parser: for every file name found in both directories, the
// header, and on every frame of the root the display list (depth, character,
// matrix, colour transform, clip depth, and for a sprite the frame its
// instance started on) plus the frame's actions. A character is compared by
// what it is, not by its id: a text, shape or font by its definition (the
// fonts it refers to by what they are), a sprite by the display lists and
// actions of all its frames. So two files show the same on every frame of
// every timeline exactly when this finds no difference, however their tags
// and ids are laid out.
//
//   node scripts/compare-display-lists.mjs BEFORE_DIR AFTER_DIR
//
// Prints one line per file and exits 1 when any file differs.
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";
import { readMovie } from "../tests/e2e/lib/swf.mjs";

const json = (v) => JSON.stringify(v, (k, x) => (typeof x === "bigint" ? x.toString() : x));
const hash = (s) => crypto.createHash("sha1").update(s).digest("hex");

function matrixOf(m) {
    if (!m) return [65536, 0, 0, 65536, 0, 0];
    return [m.scaleX.epsilons, m.rotateSkew0.epsilons, m.rotateSkew1.epsilons, m.scaleY.epsilons, m.translateX, m.translateY];
}

function colorOf(c) {
    if (!c) return [256, 256, 256, 256, 0, 0, 0, 0];
    return [c.redMult.epsilons, c.greenMult.epsilons, c.blueMult.epsilons, c.alphaMult.epsilons, c.redAdd, c.greenAdd, c.blueAdd, c.alphaAdd];
}

class Movie {
    constructor(m) {
        this.m = m;
        this.keys = new Map(); // character id -> what it is
        this.problems = [];
    }

    key(id) {
        if (this.keys.has(id)) return this.keys.get(id);
        const entry = this.m.dictionary.get(id);
        if (!entry) throw new Error(`character ${id} is placed but never defined`);
        const { T } = this.m;
        let what;
        if (entry.type === T.DefineSprite) {
            what = "sprite:" + hash(json(this.play(this.m.sprites.get(id), `sprite ${id}`)));
        } else {
            const { id: _, ...rest } = entry.tag;
            if (entry.type === T.DefineText)
                rest.records = rest.records.map((r) => (r.fontId === undefined ? r : { ...r, fontId: this.key(r.fontId) }));
            what = `${entry.type}:` + hash(json(rest));
        }
        this.keys.set(id, what);
        return what;
    }

    // One entry per frame: the display list and the frame's actions.
    play(timeline, name) {
        const { T } = this.m;
        const list = new Map();
        const frames = [];
        timeline.frames.forEach((tags, f) => {
            const actions = [];
            for (const t of tags) {
                if (t.type === T.RemoveObject) {
                    if (!list.delete(t.depth)) this.problems.push(`${name} frame ${f + 1}: removes empty depth ${t.depth}`);
                } else if (t.type === T.PlaceObject) {
                    const old = list.get(t.depth);
                    if (!t.isUpdate) {
                        if (old) {
                            this.problems.push(`${name} frame ${f + 1}: new placement on occupied depth ${t.depth}`);
                            continue;
                        }
                        list.set(t.depth, { id: t.characterId, matrix: matrixOf(t.matrix), color: colorOf(t.colorTransform), clip: t.clipDepth ?? null, start: f });
                    } else if (!old) {
                        this.problems.push(`${name} frame ${f + 1}: modify of empty depth ${t.depth}`);
                    } else {
                        const next = { ...old };
                        if (t.characterId !== undefined && t.characterId !== old.id) {
                            next.id = t.characterId;
                            next.start = f;
                        }
                        if (t.matrix) next.matrix = matrixOf(t.matrix);
                        if (t.colorTransform) next.color = colorOf(t.colorTransform);
                        if (t.clipDepth !== undefined) next.clip = t.clipDepth;
                        list.set(t.depth, next);
                    }
                } else if (t.type === T.DoAction) {
                    actions.push(hash(json(t.actions)));
                }
            }
            const shown = [...list.entries()]
                .sort((a, b) => a[0] - b[0])
                .map(([depth, e]) => {
                    const key = this.key(e.id);
                    // Where an instance started shows only for a clip, which plays its own frames.
                    const start = key.startsWith("sprite:") ? e.start : null;
                    return [depth, key, e.matrix, e.color, e.clip, start];
                });
            frames.push({ shown, actions });
        });
        return frames;
    }

    summary() {
        const m = this.m;
        const bg = m.tags.find((t) => t.type === m.T.SetBackgroundColor);
        return {
            header: [m.version, m.frameRate, m.width, m.height, m.frameCount, json(bg?.color)],
            frames: this.play(m.root, "root"),
        };
    }
}

function firstDifference(a, b) {
    if (json(a.header) !== json(b.header)) return `header ${json(a.header)} vs ${json(b.header)}`;
    if (a.frames.length !== b.frames.length) return `${a.frames.length} frames vs ${b.frames.length}`;
    for (let f = 0; f < a.frames.length; ++f)
        if (json(a.frames[f]) !== json(b.frames[f])) return `root frame ${f + 1}: ${json(a.frames[f])} vs ${json(b.frames[f])}`;
    return null;
}

const [before, after] = process.argv.slice(2);
if (!before || !after) {
    console.error("usage: node scripts/compare-display-lists.mjs BEFORE_DIR AFTER_DIR");
    process.exit(2);
}
let failed = false;
const names = fs.readdirSync(before).filter((n) => n.endsWith(".swf") && fs.existsSync(path.join(after, n))).sort();
for (const name of names) {
    const a = fs.readFileSync(path.join(before, name));
    const b = fs.readFileSync(path.join(after, name));
    if (a.equals(b)) {
        console.log(`${name}: byte-identical`);
        continue;
    }
    const ma = new Movie(await readMovie(a));
    const mb = new Movie(await readMovie(b));
    const sa = ma.summary();
    const sb = mb.summary();
    const problems = [...ma.problems.map((p) => "before: " + p), ...mb.problems.map((p) => "after: " + p)];
    const diff = firstDifference(sa, sb);
    if (diff || problems.length) {
        failed = true;
        console.log(`${name}: DIFFERS ${diff ?? ""} ${problems.join("; ")}`);
    } else {
        console.log(`${name}: bytes differ (${a.length} -> ${b.length}), every frame's display list is the same (${sa.frames.length} frames, ${ma.keys.size} characters)`);
    }
}
if (names.length === 0) {
    console.error("no .swf file is in both directories");
    process.exit(2);
}
process.exit(failed ? 1 : 0);
