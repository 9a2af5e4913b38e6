// Compares what two sets of .swf files look like in Ruffle: for every file
// name found in both directories whose bytes differ, the pictures of its
// frames (all of them, or FRAMES spread evenly from the first to the last,
// 12 unless given) must be equal pixel for pixel. Files with equal bytes are
// counted as equal unplayed.
//
//   node scripts/compare-pictures.mjs BEFORE_DIR AFTER_DIR [FRAMES]
//
// Prints one line per file and exits 1 when any picture differs.
import fs from "node:fs";
import path from "node:path";
import { openPlayer } from "../tests/e2e/lib/ruffle.mjs";
import { differingPixels } from "../tests/e2e/lib/picture.mjs";
import { firstTagOffset, inflateSwf, readU16 } from "../tests/e2e/lib/swfbytes.mjs";

const [beforeDir, afterDir, framesArg] = process.argv.slice(2);
const spread = Number(framesArg ?? 12);
if (!beforeDir || !afterDir) {
    console.error("usage: node scripts/compare-pictures.mjs BEFORE_DIR AFTER_DIR");
    process.exit(2);
}

function framesToCheck(count) {
    if (count <= spread) return Array.from({ length: count }, (_, i) => i + 1);
    return Array.from({ length: spread }, (_, i) => 1 + Math.round((i * (count - 1)) / (spread - 1)));
}

/** The root's frame count from the header. */
function frameCount(bytes) {
    const b = inflateSwf(bytes).bytes;
    return readU16(b, firstTagOffset(b) - 2);
}

const names = fs.readdirSync(beforeDir).filter((n) => n.endsWith(".swf") &&
    fs.existsSync(path.join(afterDir, n))).sort();
const player = await openPlayer();
let failed = 0;
try {
    for (const name of names) {
        const a = fs.readFileSync(path.join(beforeDir, name));
        const b = fs.readFileSync(path.join(afterDir, name));
        if (a.equals(b)) {
            console.log(`same bytes  ${name}`);
            continue;
        }
        const frames = frameCount(a);
        if (frameCount(b) !== frames) {
            console.log(`DIFFERENT   ${name}: ${frames} frames before, ${frameCount(b)} after`);
            ++failed;
            continue;
        }
        let bad = [];
        for (const f of framesToCheck(frames)) {
            const pa = await player.capture(a, f);
            const pb = await player.capture(b, f);
            const n = differingPixels(pa, pb);
            if (n) bad.push(`frame ${f}: ${n} px`);
        }
        if (bad.length) ++failed;
        console.log(`${bad.length ? "DIFFERENT  " : "same look  "} ${name} (${a.length} -> ${b.length} bytes` +
            `, ${framesToCheck(frames).length} of ${frames} frames)${bad.length ? ": " + bad.join(", ") : ""}`);
    }
} finally {
    await player.close();
}
console.log(`${names.length} files, ${failed} with differing pictures`);
process.exit(failed ? 1 : 0);
