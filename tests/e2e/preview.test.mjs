// The preview server serves its page, the movie and Ruffle's own files from
// 127.0.0.1, and nothing else.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import path from "node:path";
import { test } from "node:test";
import { make, tempDir } from "./lib/kirotext.mjs";
import { repoRoot } from "./lib/paths.mjs";

test("preview serves the page, the movie and Ruffle only", async () => {
    const made = make(tempDir(), "Fade", "Hello");
    const server = spawn(process.execPath, [path.join(repoRoot, "scripts", "preview.mjs"), made.file]);
    try {
        const origin = await new Promise((resolve, reject) => {
            let out = "";
            server.stdout.on("data", (d) => {
                out += d;
                const m = /http:\/\/127\.0\.0\.1:\d+/.exec(out);
                if (m) resolve(m[0]);
            });
            server.on("exit", (code) => reject(new Error(`preview exited with ${code}`)));
        });
        const get = async (p) => {
            const r = await fetch(origin + p);
            return { status: r.status, type: r.headers.get("content-type"), body: Buffer.from(await r.arrayBuffer()) };
        };
        const page = await get("/");
        assert.equal(page.status, 200);
        assert.match(page.body.toString(), /ruffle\.js/);
        const movie = await get("/movie.swf");
        assert.equal(movie.status, 200);
        assert.deepEqual(movie.body, made.bytes);
        const ruffle = await get("/ruffle/ruffle.js");
        assert.equal(ruffle.status, 200);
        assert.match(ruffle.type, /javascript/);
        for (const p of ["/ruffle/../package.json", "/ruffle/%2e%2e/package.json", "/ruffle/sub/ruffle.js", "/package.json"])
            assert.equal((await get(p)).status, 404, p);
    } finally {
        server.kill();
    }
});
