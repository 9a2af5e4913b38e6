// Reads what the C interface tests wrote, with the independent swf-parser:
// each DIR holds memory.swf (compressed, from memory) and file.swf
// (uncompressed, from a file) of one 36-frame Fade on a 400 x 300 stage.
// Usage: node tests/capi/read-movies.mjs DIR...
import fs from "node:fs";
import path from "node:path";
import { problems, readMovie } from "../e2e/lib/swf.mjs";
import { inflateSwf } from "../e2e/lib/swfbytes.mjs";

let failures = 0;
for (const dir of process.argv.slice(2)) {
    const memoryBytes = fs.readFileSync(path.join(dir, "memory.swf"));
    const fileBytes = fs.readFileSync(path.join(dir, "file.swf"));
    const memory = await readMovie(memoryBytes);
    const file = await readMovie(fileBytes);
    const wrong = [...problems(memory), ...problems(file)];
    if (memory.signature !== "CWS" || file.signature !== "FWS") wrong.push(`signatures ${memory.signature}, ${file.signature}`);
    for (const m of [memory, file])
        if (m.frameCount !== 36 || m.root.frames.length !== 36 || m.width !== 400 || m.height !== 300)
            wrong.push(`${m.frameCount} frames (${m.root.frames.length} shown) on ${m.width} x ${m.height}`);
    if (!Buffer.from(inflateSwf(memoryBytes).bytes).equals(fileBytes))
        wrong.push("the movie saved to memory and the one saved to a file differ once inflated");
    for (const w of wrong) console.log(`FAIL: ${dir}: ${w}`);
    failures += wrong.length;
}
process.exit(failures ? 1 : 0);
