// Plays .swf files in Ruffle (the self-hosted web build from node_modules) inside
// Debian's headless Chromium driven by playwright-core, and captures the picture
// of one exact frame as RGBA pixels.
//
// How a frame is made exact: the movie is given a frame action on root frame k
// (see withFreezeAt in swfbytes.mjs) that stops every timeline of the clip tree
// and traces a marker. The page waits for that marker through Ruffle's trace
// observer, then screenshots the player until two shots in a row are identical.
// Ruffle's frame rate is raised (frameRate option) so that frame k comes quickly;
// the frozen picture does not depend on the rate.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { createRequire } from "node:module";
import { decodePng, differingPixels } from "./picture.mjs";
import { stageSize, withFreezeAt } from "./swfbytes.mjs";
import { repoRoot } from "./paths.mjs";


function requireFromRepo(name) {
    const require = createRequire(path.join(repoRoot, "package.json"));
    try {
        return require(name);
    } catch (e) {
        throw new Error(`the npm package "${name}" is missing (${e.code ?? e.message}); run scripts/setup.sh`);
    }
}

/** Finds Chromium: the setting KIROTEXT_CHROMIUM, else chromium (or chromium-browser) on PATH. */
export function findChromium() {
    const set = process.env.KIROTEXT_CHROMIUM;
    if (set) {
        if (!fs.existsSync(set)) throw new Error(`KIROTEXT_CHROMIUM names ${set}, which does not exist`);
        return set;
    }
    for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(dir, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {}
        }
    }
    throw new Error("Chromium was not found on PATH (install Debian's chromium with scripts/setup.sh, " +
        "or set KIROTEXT_CHROMIUM to a Chromium executable)");
}

function ruffleDir() {
    const dir = path.join(repoRoot, "node_modules", "@ruffle-rs", "ruffle");
    if (!fs.existsSync(path.join(dir, "ruffle.js")))
        throw new Error(`Ruffle is missing (${path.relative(repoRoot, dir)}/ruffle.js); run scripts/setup.sh`);
    return dir;
}

const PAGE = `<!doctype html>
<html><head><meta charset="utf-8"><link rel="icon" href="data:,"><style>
html, body { margin: 0; padding: 0; background: #808080; }
#stage { position: absolute; left: 0; top: 0; }
</style><script src="/ruffle/ruffle.js"></script></head>
<body><div id="stage"></div><script>
window.kirotextPlay = async (url, width, height, marker, options) => {
    const stage = document.getElementById("stage");
    stage.replaceChildren();
    const player = window.RufflePlayer.newest().createPlayer();
    player.id = "player";
    player.style.width = width + "px";
    player.style.height = height + "px";
    player.style.display = "block";
    stage.appendChild(player);
    const traces = [];
    let resolveMarker;
    const seen = new Promise((resolve) => { resolveMarker = resolve; });
    await player.ruffle().load({ url, ...options });
    player.ruffle().traceObserver = (message) => {
        traces.push(String(message));
        if (String(message) === marker) resolveMarker();
    };
    const timeout = new Promise((resolve) => setTimeout(() => resolve("timeout"), options.timeoutMs));
    const outcome = await Promise.race([seen.then(() => "ok"), timeout]);
    return { outcome, traces, readyState: player.readyState, panicked: !!player.shadowRoot?.querySelector(".panic") };
};
</script></body></html>`;

/** Serves the page, Ruffle's files and registered movies from 127.0.0.1 on a free port. */
async function startServer() {
    const dir = ruffleDir();
    const movies = new Map();
    const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".map": "application/json" };
    const server = http.createServer((req, res) => {
        const url = new URL(req.url, "http://127.0.0.1");
        if (url.pathname === "/") {
            res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
            return res.end(PAGE);
        }
        if (url.pathname.startsWith("/movie/") && movies.has(url.pathname)) {
            res.writeHead(200, { "content-type": "application/x-shockwave-flash" });
            return res.end(movies.get(url.pathname));
        }
        if (url.pathname.startsWith("/ruffle/")) {
            const file = path.join(dir, path.basename(url.pathname));
            if (fs.existsSync(file)) {
                res.writeHead(200, { "content-type": types[path.extname(file)] ?? "application/octet-stream" });
                return res.end(fs.readFileSync(file));
            }
        }
        res.writeHead(404);
        res.end();
    });
    await new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(0, "127.0.0.1", resolve);
    });
    return { server, movies, origin: `http://127.0.0.1:${server.address().port}` };
}

/**
 * One browser and one page for all captures of a test file. Throws with a clear
 * message when Chromium or the npm packages are missing.
 */
export async function openPlayer({ renderer = "webgl" } = {}) {
    const executablePath = findChromium();
    const { chromium } = requireFromRepo("playwright-core");
    const served = await startServer();
    const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "kirotext-chromium-"));
    const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
        // Keep the page ticking at full speed though nobody looks at it.
        "--disable-background-timer-throttling", "--disable-renderer-backgrounding",
        "--disable-backgrounding-occluded-windows"];
    if (process.getuid?.() === 0) args.push("--no-sandbox");
    let context;
    try {
        context = await chromium.launchPersistentContext(userDataDir, {
            executablePath, headless: true, args, viewport: { width: 1280, height: 1024 }, deviceScaleFactor: 1,
        });
    } catch (e) {
        served.server.close();
        throw new Error(`Chromium (${executablePath}) did not start: ${e.message}`);
    }
    const page = context.pages()[0] ?? (await context.newPage());
    const console = [];
    page.on("console", (m) => console.push(`${m.type()}: ${m.text()}`));
    // The browser's own "Failed to load resource" line names no address; say which.
    page.on("response", (r) => {
        if (r.status() >= 400) console.push(`error: ${r.url()} answered ${r.status()}`);
    });
    page.on("pageerror", (e) => console.push(`pageerror: ${e.message}`));
    await page.goto(served.origin + "/");
    await page.waitForFunction(() => !!window.RufflePlayer?.newest);
    let counter = 0;

    /**
     * Plays `swfBytes` and returns the picture of root frame `frame` (1-based):
     * { width, height, data (RGBA), traces }. The picture covers the stage exactly.
     */
    async function capture(swfBytes, frame, { width, height, timeoutMs = 30000 } = {}) {
        const n = ++counter;
        const marker = `kirotext-frozen-${n}-at-${frame}`;
        const name = `/movie/${n}.swf`;
        served.movies.set(name, withFreezeAt(swfBytes, frame, marker));
        if (!width || !height) ({ width, height } = stageSize(swfBytes));
        const logStart = console.length;
        const options = {
            autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off", contextMenu: "off",
            preferredRenderer: renderer, frameRate: 240, allowScriptAccess: false, logLevel: "warn",
            warnOnUnsupportedContent: false, timeoutMs,
        };
        let result;
        try {
            result = await page.evaluate(([u, w, h, m, o]) => window.kirotextPlay(u, w, h, m, o),
                [name, width, height, marker, options]);
        } finally {
            served.movies.delete(name);
        }
        const log = console.slice(logStart).join("\n");
        if (result.outcome !== "ok" || result.panicked)
            throw new Error(`Ruffle did not reach frame ${frame} (${result.outcome}, ready state ${result.readyState}` +
                `${result.panicked ? ", player panicked" : ""}); traces: ${JSON.stringify(result.traces)}; console:\n${log}`);
        const errors = console.slice(logStart).filter((l) => /^error|pageerror|panic/i.test(l));
        if (errors.length) throw new Error(`Ruffle reported errors:\n${errors.join("\n")}`);
        const shot = await stableShot(`the picture of frame ${frame} kept changing: the freeze did not hold`);
        if (shot.width !== width || shot.height !== height)
            throw new Error(`player picture is ${shot.width}x${shot.height}, stage ${width}x${height}`);
        return { ...shot, traces: result.traces };
    }

    /** The player's picture once two screenshots in a row agree. */
    async function stableShot(failure) {
        const element = page.locator("#player");
        let previous = null;
        for (let attempt = 0; attempt < 20; ++attempt) {
            const shot = decodePng(await element.screenshot({ animations: "allow", caret: "initial" }));
            if (previous && differingPixels(previous, shot) === 0) return shot;
            previous = shot;
            await page.waitForTimeout(30);
        }
        throw new Error(failure);
    }

    /**
     * Plays `swfBytes` as it is, with no freeze injected, for `playMs` at the raised
     * frame rate (a movie of a few dozen frames runs through many times over), and
     * returns the picture once two screenshots in a row agree: what the movie
     * itself leaves on the stage.
     */
    async function settle(swfBytes, { playMs = 1500 } = {}) {
        const n = ++counter;
        const name = `/movie/${n}.swf`;
        served.movies.set(name, swfBytes);
        const { width, height } = stageSize(swfBytes);
        const options = {
            autoplay: "on", unmuteOverlay: "hidden", splashScreen: false, letterbox: "off", contextMenu: "off",
            preferredRenderer: renderer, frameRate: 240, allowScriptAccess: false, logLevel: "warn",
            warnOnUnsupportedContent: false, timeoutMs: playMs,
        };
        try {
            // No marker is traced: the play ends when playMs has passed.
            await page.evaluate(([u, w, h, o]) => window.kirotextPlay(u, w, h, "never traced", o),
                [name, width, height, options]);
        } finally {
            served.movies.delete(name);
        }
        return stableShot("the picture kept changing: the movie did not come to rest");
    }

    async function close() {
        await context.close().catch(() => {});
        served.server.close();
        fs.rmSync(userDataDir, { recursive: true, force: true });
    }

    return { capture, settle, close, page };
}

