// Runs the kirotext command for the end-to-end checks.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

/** The command under test: the first argument of the test file, else KIROTEXT_BIN. */
export function kirotextBinary() {
    const bin = process.argv[2] ?? process.env.KIROTEXT_BIN;
    if (!bin) throw new Error("usage: node <test file> <path to the kirotext binary> (or set KIROTEXT_BIN)");
    if (!fs.existsSync(bin)) throw new Error(`the kirotext binary ${bin} does not exist; build the kirotext_tool target`);
    return path.resolve(bin);
}

export function tempDir() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), "kirotext-e2e-"));
    process.on("exit", () => fs.rmSync(dir, { recursive: true, force: true }));
    return dir;
}

let serial = 0;

/**
 * `kirotext make EFFECT TEXT -o <temp>.swf ...args` (or another extension); returns { file, bytes, stdout,
 * blockWidth, blockHeight } or throws with the command's standard error.
 */
export function make(dir, effect, text, args = [], { ext = "swf" } = {}) {
    const file = path.join(dir, `${String(effect).replace(/\W/g, "_")}-${++serial}.${ext}`);
    const all = ["make", String(effect), text, "-o", file, ...args.map(String)];
    const r = spawnSync(kirotextBinary(), all, { encoding: "utf8" });
    if (r.status !== 0)
        throw new Error(`kirotext ${all.join(" ")} failed (status ${r.status}): ${r.stderr.trim()}`);
    const size = /(\d+(?:\.\d+)?)\s*[x×]\s*(\d+(?:\.\d+)?)/.exec(r.stdout);
    const frames = /: (\d+) frames/.exec(r.stdout);
    return {
        file, bytes: fs.readFileSync(file), stdout: r.stdout, stderr: r.stderr,
        frames: frames ? Number(frames[1]) : undefined,
        blockWidth: size ? Number(size[1]) : undefined, blockHeight: size ? Number(size[2]) : undefined,
    };
}

/** `kirotext list --json`. */
export function list() {
    const r = spawnSync(kirotextBinary(), ["list", "--json"], { encoding: "utf8" });
    if (r.status !== 0) throw new Error(`kirotext list --json failed: ${r.stderr}`);
    return JSON.parse(r.stdout);
}
