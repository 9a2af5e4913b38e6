// Byte-level SWF helpers for the end-to-end checks: a tag walker, a small tag
// writer (used to build hand-made fixture movies) and the frame freezer that
// splices an AVM1 action into a movie so that Ruffle holds one exact frame.
// Deliberately independent of the project's own encoder and reader.
import zlib from "node:zlib";

/** Returns the uncompressed movie bytes (header included, signature "FWS"). */
export function inflateSwf(bytes) {
    const signature = String.fromCharCode(bytes[0], bytes[1], bytes[2]);
    const declared = readU32(bytes, 4);
    let body;
    if (signature === "FWS") body = bytes.subarray(8);
    else if (signature === "CWS") body = zlib.inflateSync(bytes.subarray(8));
    else throw new Error(`not a SWF file this checker reads (signature ${JSON.stringify(signature)})`);
    if (body.length + 8 !== declared)
        throw new Error(`FileLength ${declared} but the movie is ${body.length + 8} bytes uncompressed`);
    const out = new Uint8Array(declared);
    out.set(bytes.subarray(0, 8));
    out.set(body, 8);
    out[0] = 0x46; // "F"
    return { signature, bytes: out };
}

export function readU16(b, at) {
    return b[at] | (b[at + 1] << 8);
}
export function readU32(b, at) {
    return (b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24)) >>> 0;
}

/** Offset of the first tag of an uncompressed movie (after RECT, rate and count). */
export function firstTagOffset(b) {
    const nbits = b[8] >> 3;
    const rectBytes = Math.ceil((5 + 4 * nbits) / 8);
    return 8 + rectBytes + 4;
}

/** Walks the tags of a tag block from `start` to its End tag (included). */
export function walkTags(b, start, end = b.length) {
    const tags = [];
    let at = start;
    while (at < end) {
        if (at + 2 > end) throw new Error(`truncated tag header at byte ${at}`);
        const word = readU16(b, at);
        const code = word >> 6;
        let length = word & 0x3f;
        let headerSize = 2;
        if (length === 0x3f) {
            if (at + 6 > end) throw new Error(`truncated long tag header at byte ${at}`);
            length = readU32(b, at + 2);
            headerSize = 6;
        }
        const bodyAt = at + headerSize;
        if (bodyAt + length > end) throw new Error(`tag ${code} at byte ${at} runs past the end of its block`);
        tags.push({ code, at, bodyAt, length, next: bodyAt + length });
        at = bodyAt + length;
        if (code === 0) return tags;
    }
    throw new Error("tag block without End tag");
}

// ---- writing -------------------------------------------------------------

export function u16(v) {
    return [v & 0xff, (v >> 8) & 0xff];
}
export function u32(v) {
    return [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];
}
export function str(s) {
    return [...Buffer.from(s, "utf8"), 0];
}

/** A tag with its record header (long form from 63 bytes on). */
export function tag(code, body = []) {
    const data = Array.from(body);
    const head = data.length < 63 ? u16((code << 6) | data.length) : [...u16((code << 6) | 0x3f), ...u32(data.length)];
    return [...head, ...data];
}

/** Bit writer for RECT, MATRIX and shape records (MSB first). */
export class Bits {
    constructor() {
        this.out = [];
        this.acc = 0;
        this.n = 0;
    }
    ub(value, width) {
        for (let i = width - 1; i >= 0; --i) {
            this.acc = (this.acc << 1) | (Math.floor(value / 2 ** i) & 1);
            if (++this.n === 8) this.flush();
        }
        return this;
    }
    sb(value, width) {
        return this.ub(value < 0 ? 2 ** width + value : value, width);
    }
    flush() {
        this.out.push(this.acc & 0xff);
        this.acc = 0;
        this.n = 0;
    }
    bytes() {
        if (this.n > 0) this.ub(0, 8 - this.n);
        return this.out;
    }
}

export function sbits(...values) {
    let n = 1;
    for (const v of values) {
        const m = v < 0 ? ~v : v;
        n = Math.max(n, m === 0 ? 1 : Math.floor(Math.log2(m)) + 2);
    }
    return n;
}

export function rect(xmin, xmax, ymin, ymax) {
    const n = sbits(xmin, xmax, ymin, ymax);
    return new Bits().ub(n, 5).sb(xmin, n).sb(xmax, n).sb(ymin, n).sb(ymax, n).bytes();
}

/** Translation-only matrix, in twips. */
export function translate(tx, ty) {
    const n = sbits(tx, ty);
    return new Bits().ub(0, 1).ub(0, 1).ub(n, 5).sb(tx, n).sb(ty, n).bytes();
}

/** DefineShape3 of one solid rectangle (x, y, w, h in pixels, colour [r,g,b,a]). */
export function defineRectangle(id, x, y, w, h, [r, g, b, a]) {
    const X = x * 20, Y = y * 20, W = w * 20, H = h * 20;
    const bits = new Bits();
    bits.ub(1, 4).ub(0, 4); // NumFillBits 1, NumLineBits 0
    const m = sbits(X, Y);
    bits.ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1); // style change: fill1 + move
    bits.ub(m, 5).sb(X, m).sb(Y, m).ub(1, 1); // FillStyle1 = 1
    for (const [dx, dy] of [[W, 0], [0, H], [-W, 0], [0, -H]]) {
        const n = sbits(dx, dy);
        bits.ub(1, 1).ub(1, 1).ub(n - 2, 4).ub(0, 1); // straight, not general
        if (dx === 0) bits.ub(1, 1).sb(dy, n);
        else bits.ub(0, 1).sb(dx, n);
    }
    bits.ub(0, 6); // end
    return tag(32, [...u16(id), ...rect(X, X + W, Y, Y + H), 1, 0x00, r, g, b, a, 0, ...bits.bytes()]);
}

export function placeObject2(depth, id, matrixBytes) {
    return tag(26, [0x06, ...u16(depth), ...u16(id), ...matrixBytes]);
}
export function moveObject2(depth, matrixBytes) {
    return tag(26, [0x05, ...u16(depth), ...matrixBytes]);
}
export const SHOW_FRAME = tag(1);
export const END = [0, 0];
export const STOP_ACTION = tag(12, [0x07, 0x00]);

export function defineSprite(id, frameCount, tags) {
    return tag(39, [...u16(id), ...u16(frameCount), ...tags.flat(), ...END]);
}

/** An uncompressed SWF 8 AVM1 movie from its tags (FileAttributes is added first). */
export function movie({ width, height, fps, frameCount, background = [255, 255, 255], tags }) {
    const body = [
        ...rect(0, width * 20, 0, height * 20),
        ...u16(Math.round(fps * 256)),
        ...u16(frameCount),
        ...tag(69, [0, 0, 0, 0]),
        ...tag(9, background),
        ...tags.flat(),
        ...END,
    ];
    return Uint8Array.from([0x46, 0x57, 0x53, 8, ...u32(body.length + 8), ...body]);
}

// ---- the frame freezer -----------------------------------------------------
//
// Ruffle plays in real time and has no frame-step call, so a timed screenshot
// cannot name the frame it shows. Instead the movie is given one frame action on
// root frame k. Actions run after the display list of their frame is built, and
// every clip below the root has advanced for that same tick, so at that moment the
// whole tree shows movie frame k. The action calls stop() on the root and,
// recursively, on every movie clip below it (letter clips, mask sprites and
// looping clips included), then traces a marker. Nothing advances afterwards, so
// the player keeps showing frame k for as long as the page looks at it.

const op = {
    push: 0x96, pop: 0x17, getVariable: 0x1c, getMember: 0x4e, callMethod: 0x52, callFunction: 0x3d,
    enumerate2: 0x55, storeRegister: 0x87, equals2: 0x49, typeOf: 0x44, not: 0x12, if: 0x9d,
    jump: 0x99, defineLocal: 0x3c, trace: 0x26, defineFunction: 0x9b,
};

/** A tiny AVM1 assembler: actions are arrays of bytes, labels resolve jumps. */
class Asm {
    constructor() {
        this.items = [];
    }
    a(code, data) {
        if (code < 0x80) this.items.push({ bytes: [code] });
        else this.items.push({ bytes: [code, ...u16(data.length), ...data] });
        return this;
    }
    push(...values) {
        const data = [];
        for (const v of values) {
            if (v === null) data.push(2);
            else if (typeof v === "string") data.push(0, ...str(v));
            else if (typeof v === "number") data.push(7, ...u32(v));
            else if (v.register !== undefined) data.push(4, v.register);
        }
        return this.a(op.push, data);
    }
    label(name) {
        this.items.push({ label: name, bytes: [] });
        return this;
    }
    branch(code, target) {
        this.items.push({ branch: code, target, bytes: [code, 2, 0, 0, 0] });
        return this;
    }
    bytes() {
        const at = new Map();
        let pos = 0;
        for (const it of this.items) {
            it.pos = pos;
            if (it.label) at.set(it.label, pos);
            pos += it.bytes.length;
        }
        const out = [];
        for (const it of this.items) {
            if (it.branch) {
                const offset = at.get(it.target) - (it.pos + 5);
                out.push(it.branch, 2, 0, ...u16(offset & 0xffff));
            } else out.push(...it.bytes);
        }
        return out;
    }
}

/** The DoAction body that stops the whole clip tree and traces `marker`. */
export function freezeActions(marker) {
    // function kirotextStopAll(mc) { mc.stop(); for (k in mc) { c = mc[k];
    //   if (typeof c == "movieclip" && c._parent == mc) kirotextStopAll(c); } }
    const f = new Asm()
        .push(0, "mc").a(op.getVariable, []).push("stop").a(op.callMethod, []).a(op.pop, [])
        .push("mc").a(op.getVariable, []).a(op.enumerate2, [])
        .label("next")
        .a(op.storeRegister, [0]).push(null).a(op.equals2, []).branch(op.if, "done")
        .push("c", "mc").a(op.getVariable, []).push({ register: 0 }).a(op.getMember, []).a(op.defineLocal, [])
        .push("c").a(op.getVariable, []).a(op.typeOf, []).push("movieclip").a(op.equals2, []).a(op.not, [])
        .branch(op.if, "next")
        .push("c").a(op.getVariable, []).push("_parent").a(op.getMember, []).push("mc").a(op.getVariable, [])
        .a(op.equals2, []).a(op.not, []).branch(op.if, "next")
        .push("c").a(op.getVariable, []).push(1, "kirotextStopAll").a(op.callFunction, []).a(op.pop, [])
        .branch(op.jump, "next")
        .label("done")
        .bytes();
    const define = [op.defineFunction, ...u16(0), ...str("kirotextStopAll"), ...u16(1), ...str("mc"), ...u16(f.length)];
    define.splice(1, 2, ...u16(define.length - 3));
    const main = new Asm()
        .push("_root").a(op.getVariable, []).push(1, "kirotextStopAll").a(op.callFunction, []).a(op.pop, [])
        .push(marker).a(op.trace, [])
        .bytes();
    return [...define, ...f, ...main, 0];
}

/**
 * Returns an uncompressed copy of `swfBytes` whose root timeline runs the freeze
 * action on its frame `frame` (1-based). Throws when the root has fewer frames.
 */
export function withFreezeAt(swfBytes, frame, marker) {
    const { bytes } = inflateSwf(swfBytes);
    const tags = walkTags(bytes, firstTagOffset(bytes));
    let shown = 0;
    const action = tag(12, freezeActions(marker));
    for (const t of tags) {
        if (t.code !== 1) continue;
        if (++shown !== frame) continue;
        const out = new Uint8Array(bytes.length + action.length);
        out.set(bytes.subarray(0, t.at));
        out.set(action, t.at);
        out.set(bytes.subarray(t.at), t.at + action.length);
        out.set(u32(out.length), 4);
        return out;
    }
    throw new Error(`the root timeline has ${shown} frames, frame ${frame} asked for`);
}

/** Stage size in pixels from a movie's header RECT. */
export function stageSize(swfBytes) {
    const { bytes: b } = inflateSwf(swfBytes);
    const nbits = b[8] >> 3;
    let pos = 8 * 8 + 5;
    const sb = () => {
        let v = 0;
        for (let i = 0; i < nbits; ++i, ++pos) v = v * 2 + ((b[pos >> 3] >> (7 - (pos & 7))) & 1);
        return v >= 2 ** (nbits - 1) ? v - 2 ** nbits : v;
    };
    const xmin = sb(), xmax = sb(), ymin = sb(), ymax = sb();
    return { width: Math.round((xmax - xmin) / 20), height: Math.round((ymax - ymin) / 20) };
}
