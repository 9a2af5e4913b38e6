// Pictures captured from the player: PNG decoding to RGBA and the measures the
// checks speak in (where the text is, how much of it, how dark).
import zlib from "node:zlib";

/** Decodes an 8-bit, non-interlaced RGB or RGBA PNG into { width, height, data: RGBA }. */
export function decodePng(png) {
    const buf = Buffer.from(png);
    if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error("not a PNG");
    let at = 8, width = 0, height = 0, colorType = 0, depth = 0, interlace = 0;
    const idat = [];
    while (at < buf.length) {
        const len = buf.readUInt32BE(at);
        const type = buf.toString("latin1", at + 4, at + 8);
        const data = buf.subarray(at + 8, at + 8 + len);
        if (type === "IHDR") {
            width = data.readUInt32BE(0);
            height = data.readUInt32BE(4);
            depth = data[8];
            colorType = data[9];
            interlace = data[12];
        } else if (type === "IDAT") idat.push(data);
        else if (type === "IEND") break;
        at += 12 + len;
    }
    const channels = { 2: 3, 6: 4 }[colorType];
    if (depth !== 8 || !channels || interlace !== 0)
        throw new Error(`unsupported PNG (depth ${depth}, colour type ${colorType}, interlace ${interlace})`);
    const raw = zlib.inflateSync(Buffer.concat(idat));
    const stride = width * channels;
    const pixels = Buffer.alloc(stride * height);
    for (let y = 0; y < height; ++y) {
        const filter = raw[y * (stride + 1)];
        const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
        const out = pixels.subarray(y * stride, (y + 1) * stride);
        const prev = y > 0 ? pixels.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
        for (let i = 0; i < stride; ++i) {
            const a = i >= channels ? out[i - channels] : 0;
            const b = prev[i];
            const c = i >= channels ? prev[i - channels] : 0;
            let v = line[i];
            if (filter === 1) v += a;
            else if (filter === 2) v += b;
            else if (filter === 3) v += (a + b) >> 1;
            else if (filter === 4) {
                const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
                v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            } else if (filter !== 0) throw new Error(`bad PNG filter ${filter}`);
            out[i] = v & 0xff;
        }
    }
    const data = new Uint8Array(width * height * 4);
    for (let p = 0; p < width * height; ++p) {
        for (let k = 0; k < channels; ++k) data[p * 4 + k] = pixels[p * channels + k];
        if (channels === 3) data[p * 4 + 3] = 255;
    }
    return { width, height, data };
}

/** Colour distance of a pixel from a background [r, g, b]: the largest channel difference. */
function distance(d, i, bg) {
    return Math.max(Math.abs(d[i] - bg[0]), Math.abs(d[i + 1] - bg[1]), Math.abs(d[i + 2] - bg[2]));
}

/**
 * Measures what differs from the background: the bounding box of pixels at least
 * `threshold` away from it, their count, their centre, and the mean "ink"
 * (distance from the background, 0..1) over those pixels and its maximum.
 * `region` = { x0, y0, x1, y1 } (exclusive ends) limits the measure.
 */
export function measure(pic, { background = [255, 255, 255], threshold = 24, region } = {}) {
    const { width, height, data } = pic;
    const x0 = region?.x0 ?? 0, y0 = region?.y0 ?? 0;
    const x1 = region?.x1 ?? width, y1 = region?.y1 ?? height;
    let count = 0, sumInk = 0, maxInk = 0, sx = 0, sy = 0;
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (let y = y0; y < y1; ++y) {
        for (let x = x0; x < x1; ++x) {
            const d = distance(data, (y * width + x) * 4, background);
            if (d > maxInk) maxInk = d;
            if (d < threshold) continue;
            ++count;
            sumInk += d;
            sx += x;
            sy += y;
            if (x < minX) minX = x;
            if (x > maxX) maxX = x;
            if (y < minY) minY = y;
            if (y > maxY) maxY = y;
        }
    }
    if (count === 0) return { count: 0, box: null, maxInk: maxInk / 255, meanInk: 0 };
    return {
        count,
        box: { x0: minX, y0: minY, x1: maxX + 1, y1: maxY + 1, width: maxX + 1 - minX, height: maxY + 1 - minY,
            cx: (minX + maxX + 1) / 2, cy: (minY + maxY + 1) / 2 },
        centroid: { x: sx / count, y: sy / count },
        meanInk: sumInk / count / 255,
        maxInk: maxInk / 255,
    };
}

/** The colour at (x, y) as [r, g, b, a]. */
export function pixel(pic, x, y) {
    const i = (y * pic.width + x) * 4;
    return Array.from(pic.data.subarray(i, i + 4));
}

/** Number of pixels where two pictures of the same size differ by more than `tolerance`. */
export function differingPixels(a, b, tolerance = 0) {
    if (a.width !== b.width || a.height !== b.height) return Infinity;
    let n = 0;
    for (let i = 0; i < a.data.length; i += 4) {
        for (let k = 0; k < 3; ++k) {
            if (Math.abs(a.data[i + k] - b.data[i + k]) > tolerance) {
                ++n;
                break;
            }
        }
    }
    return n;
}

/** Short text for failure messages. */
export function describe(m) {
    if (!m.count) return `nothing visible (max ink ${m.maxInk.toFixed(3)})`;
    const b = m.box;
    return `${m.count} px of ink, box x ${b.x0}..${b.x1} y ${b.y0}..${b.y1} (centre ${b.cx}, ${b.cy}), mean ink ${m.meanInk.toFixed(3)}, max ${m.maxInk.toFixed(3)}`;
}
