// Comparison of two pictures of the same frame (our own renderer's and an
// independent player's): where the ink is, where its weight lies, and how many
// pixels agree. "Ink" is the distance of a pixel from the background colour
// (the largest channel difference).
//
//   inkBox       the bounding box of pixels at least `threshold` away from the background
//   inkCentroid  the centre of all ink, each pixel weighted by its ink (so an
//                anti-aliased edge counts for what it covers)
//   agreement    the share of pixels whose channels all lie within `tolerance`
//
// judge() turns the measures into a list of failures (empty when the pictures agree).

function inkOf(d, i, bg) {
    return Math.max(Math.abs(d[i] - bg[0]), Math.abs(d[i + 1] - bg[1]), Math.abs(d[i + 2] - bg[2]));
}

/** Ink box { x0, y0, x1, y1 } (exclusive ends; null when nothing is there) and ink-weighted centroid. */
export function inkMeasure(pic, { background = [255, 255, 255], threshold = 24 } = {}) {
    const { width, height, data } = pic;
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    let weight = 0, sx = 0, sy = 0;
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const ink = inkOf(data, (y * width + x) * 4, background);
            if (ink === 0) continue;
            weight += ink;
            sx += ink * (x + 0.5);
            sy += ink * (y + 0.5);
            if (ink < threshold) continue;
            if (x < x0) x0 = x;
            if (y < y0) y0 = y;
            if (x >= x1) x1 = x + 1;
            if (y >= y1) y1 = y + 1;
        }
    }
    return {
        box: x1 > x0 ? { x0, y0, x1, y1 } : null,
        centroid: weight > 0 ? { x: sx / weight, y: sy / weight } : null,
        ink: weight / 255,
    };
}

/** Share of pixels (0..1) where every colour channel of a and b lies within `tolerance`. */
export function agreement(a, b, tolerance = 24) {
    if (a.width !== b.width || a.height !== b.height)
        throw new Error(`pictures of different sizes: ${a.width}x${a.height} and ${b.width}x${b.height}`);
    let same = 0;
    const n = a.width * a.height;
    for (let i = 0; i < n * 4; i += 4) {
        if (Math.abs(a.data[i] - b.data[i]) <= tolerance && Math.abs(a.data[i + 1] - b.data[i + 1]) <= tolerance &&
            Math.abs(a.data[i + 2] - b.data[i + 2]) <= tolerance)
            ++same;
    }
    return same / n;
}

/** All three measures of a against b. */
export function compare(a, b, { background = [255, 255, 255], threshold = 24, tolerance = 24 } = {}) {
    const ma = inkMeasure(a, { background, threshold }), mb = inkMeasure(b, { background, threshold });
    let boxDelta = 0;
    if (!ma.box !== !mb.box) boxDelta = Infinity;
    else if (ma.box)
        boxDelta = Math.max(...["x0", "y0", "x1", "y1"].map((k) => Math.abs(ma.box[k] - mb.box[k])));
    let centroidDelta = 0;
    if (!ma.centroid !== !mb.centroid) centroidDelta = Infinity;
    else if (ma.centroid)
        centroidDelta = Math.max(Math.abs(ma.centroid.x - mb.centroid.x), Math.abs(ma.centroid.y - mb.centroid.y));
    return { a: ma, b: mb, boxDelta, centroidDelta, agreement: agreement(a, b, tolerance) };
}

/**
 * The failures of a comparison against the limits: ink boxes within `box` px on
 * every edge, centroids within `centroid` px on each axis, at least `share` of
 * the pixels within the tolerance. An empty list means the pictures agree.
 */
export function judge(result, { box = 1, centroid = 0.5, share = 0.99 } = {}) {
    const fmtBox = (b) => (b ? `${b.x0}..${b.x1} x ${b.y0}..${b.y1}` : "none");
    const fmtPt = (p) => (p ? `(${p.x.toFixed(2)}, ${p.y.toFixed(2)})` : "none");
    const failures = [];
    if (result.boxDelta > box)
        failures.push(`ink boxes ${fmtBox(result.a.box)} and ${fmtBox(result.b.box)} differ by ${result.boxDelta} px`);
    if (result.centroidDelta > centroid)
        failures.push(`ink centroids ${fmtPt(result.a.centroid)} and ${fmtPt(result.b.centroid)} differ by ` +
            `${result.centroidDelta.toFixed(2)} px`);
    if (result.agreement < share)
        failures.push(`only ${(result.agreement * 100).toFixed(2)} % of the pixels agree`);
    return failures;
}
