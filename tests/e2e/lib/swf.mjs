// Reads a written .swf with the independent npm package swf-parser and checks
// that it is structurally sound: header, tags, sprites, placements and the
// dictionary order (every character defined before it is used).
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { inflateSwf } from "./swfbytes.mjs";
import { repoRoot } from "./paths.mjs";

let parser;
async function swfParser() {
    if (!parser) {
        const require = createRequire(path.join(repoRoot, "package.json"));
        let entry;
        try {
            entry = require.resolve("swf-parser");
        } catch (e) {
            throw new Error(`the npm package "swf-parser" is missing (${e.code ?? e.message}); run scripts/setup.sh`);
        }
        parser = await import(entry.startsWith("/") ? "file://" + entry : entry);
    }
    return parser;
}

export async function tagTypes() {
    return (await swfParser()).swf.TagType;
}

/**
 * Parses `bytes` (or a file path) and returns a summary:
 * { signature, version, frameRate, width, height, frameCount, tags, root, sprites, dictionary }.
 * `root` and each sprite are timelines: { frameCount, frames: [[control tags of frame 1], ...],
 * trailing: control tags after the last ShowFrame }.
 */
export async function readMovie(input) {
    const bytes = typeof input === "string" ? fs.readFileSync(input) : input;
    const { parseSwf, swf } = await swfParser();
    const T = swf.TagType;
    const { signature } = inflateSwf(bytes); // also checks FileLength against the real size
    const movie = parseSwf(bytes);
    const h = movie.header;
    const dictionary = new Map();
    const sprites = new Map();
    movie.tags.forEach((t, index) => {
        if (t.id !== undefined && t.type !== T.PlaceObject && t.type !== T.RemoveObject)
            dictionary.set(t.id, { ...(dictionary.get(t.id) ?? {}), type: t.type, index, tag: t, count: (dictionary.get(t.id)?.count ?? 0) + 1 });
        if (t.type === T.DefineSprite) sprites.set(t.id, timeline(t.tags, t.frameCount, T));
    });
    return {
        signature,
        version: h.swfVersion,
        frameRate: h.frameRate.epsilons / 256,
        width: (h.frameSize.xMax - h.frameSize.xMin) / 20,
        height: (h.frameSize.yMax - h.frameSize.yMin) / 20,
        frameCount: h.frameCount,
        tags: movie.tags,
        root: timeline(movie.tags, h.frameCount, T),
        sprites,
        dictionary,
        T,
    };
}

function timeline(tags, frameCount, T) {
    const frames = [];
    let current = [];
    for (const t of tags) {
        if (t.type === T.ShowFrame) {
            frames.push(current);
            current = [];
        } else if (isControl(t, T)) current.push(t);
    }
    return { frameCount, frames, trailing: current };
}

function isControl(t, T) {
    return [T.PlaceObject, T.RemoveObject, T.DoAction, T.FrameLabel].includes(t.type);
}

/** Character ids a definition refers to. */
function references(t, T) {
    if (t.type === T.DefineText) return [...new Set(t.records.filter((r) => r.fontId !== undefined).map((r) => r.fontId))];
    if (t.type === T.DefineSprite) return [...new Set(t.tags.filter((c) => c.type === T.PlaceObject && c.characterId !== undefined).map((c) => c.characterId))];
    return [];
}

/**
 * Lists what is wrong with a movie read by readMovie (an empty list when it is
 * sound): unreadable tags, header and sprite frame counts that differ from their
 * ShowFrame counts, control tags after a sprite's last frame, FileAttributes not
 * first or AVM2, ids defined twice or used before their definition, definition
 * tags inside sprites, placements players ignore (a new placement on an occupied
 * depth, a character swap that involves a sprite, a modify of an empty depth).
 */
export function problems(m) {
    const { T } = m;
    const out = [];
    const tags = m.tags;
    tags.forEach((t, i) => {
        if (t.type === T.Raw || t.type === T.RawBody) out.push(`tag #${i} (code ${t.code ?? "?"}) could not be parsed`);
    });
    if (m.version < 8) out.push(`SWF version ${m.version}, below 8`);
    if (tags[0]?.type !== T.FileAttributes) out.push("FileAttributes is not the first tag");
    else if (tags[0].useAs3) out.push("FileAttributes marks the movie as ActionScript 3 (frame actions would not run)");
    const bgIndex = tags.findIndex((t) => t.type === T.SetBackgroundColor);
    const firstShow = tags.findIndex((t) => t.type === T.ShowFrame);
    if (bgIndex < 0 || (firstShow >= 0 && bgIndex > firstShow)) out.push("no SetBackgroundColor before the first frame");
    checkTimeline("root", m.root, out, m);
    const defined = new Set();
    tags.forEach((t, i) => {
        if (t.type === T.PlaceObject && t.characterId !== undefined && !defined.has(t.characterId))
            out.push(`root places character ${t.characterId} (tag #${i}) before its definition`);
        const entry = t.id !== undefined && t.type !== T.PlaceObject && t.type !== T.RemoveObject ? m.dictionary.get(t.id) : null;
        if (!entry) return;
        for (const ref of references(t, T))
            if (!defined.has(ref)) out.push(`character ${t.id} uses character ${ref}, which is ${m.dictionary.has(ref) ? "defined later" : "never defined"}`);
        if (defined.has(t.id)) out.push(`character ${t.id} defined twice`);
        if (t.id < 1) out.push(`character id ${t.id}`);
        defined.add(t.id);
        if (t.type === T.DefineSprite) {
            for (const c of t.tags) if (!isControl(c, T) && c.type !== T.ShowFrame) out.push(`sprite ${t.id} holds a tag of type ${c.type} that is no control tag`);
            checkTimeline(`sprite ${t.id}`, m.sprites.get(t.id), out, m);
        }
    });
    return out;
}

function checkTimeline(name, tl, out, m) {
    const { T } = m;
    if (tl.frames.length !== tl.frameCount) out.push(`${name}: frame count ${tl.frameCount} but ${tl.frames.length} ShowFrame tags`);
    if (tl.frameCount === 0) out.push(`${name}: no frame`);
    if (tl.trailing.length) out.push(`${name}: ${tl.trailing.length} control tags after the last ShowFrame`);
    const depths = new Map(); // depth -> character id
    tl.frames.forEach((frame, f) => {
        for (const c of frame) {
            const where = `${name} frame ${f + 1} depth ${c.depth}`;
            if (c.type === T.RemoveObject) {
                depths.delete(c.depth);
            } else if (c.type === T.PlaceObject) {
                const isSprite = (id) => m.dictionary.get(id)?.type === T.DefineSprite;
                if (!c.isUpdate) {
                    if (c.characterId === undefined) out.push(`${where}: placement without character`);
                    else if (depths.has(c.depth)) out.push(`${where}: new placement on an occupied depth (players ignore it)`);
                    else if (!c.matrix) out.push(`${where}: new placement without a matrix`);
                    depths.set(c.depth, c.characterId);
                } else if (!depths.has(c.depth)) {
                    out.push(`${where}: modify of an empty depth`);
                } else if (c.characterId !== undefined && c.characterId !== depths.get(c.depth)) {
                    if (isSprite(c.characterId) || isSprite(depths.get(c.depth)))
                        out.push(`${where}: character swap involving a sprite (players ignore it)`);
                    depths.set(c.depth, c.characterId);
                }
            }
        }
    });
}

/** The characters a sprite shows, transitively (sprites, wrappers, texts, shapes). */
export function reachable(m, id, seen = new Set()) {
    if (seen.has(id)) return seen;
    seen.add(id);
    const e = m.dictionary.get(id);
    if (e) for (const ref of references(e.tag, m.T)) reachable(m, ref, seen);
    return seen;
}

/** Count of each tag type (by TagType name) in the top level and in sprites. */
export function tagCensus(m) {
    const names = Object.fromEntries(Object.entries(m.T).filter(([, v]) => typeof v === "number").map(([k, v]) => [v, k]));
    const census = {};
    const add = (t) => (census[names[t.type]] = (census[names[t.type]] ?? 0) + 1);
    for (const t of m.tags) {
        add(t);
        if (t.type === m.T.DefineSprite) t.tags.forEach(add);
    }
    return census;
}
