// Plays Lottie files in the two players the files are written for, and gives
// their pictures of exact frames as RGBA pixels:
// - lottie-web (the npm package, SVG renderer) in a page of the Chromium that
//   the Ruffle harness drives, goToAndStop(frame, true);
// - rlottie (Debian's library) through the small program
//   tests/e2e/rlottie/RlottieFrames.cpp, named by KIROTEXT_RLOTTIE_FRAMES.
// Frames count from 0 at the start of the animation.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { decodePng } from "./picture.mjs";
import { repoRoot } from "./paths.mjs";

function lottieWebScript() {
    const file = path.join(repoRoot, "node_modules", "lottie-web", "build", "player", "lottie_svg.min.js");
    if (!fs.existsSync(file))
        throw new Error(`lottie-web is missing (${path.relative(repoRoot, file)}); run scripts/setup.sh`);
    return file;
}

/** A page of the browser context (e.g. the Ruffle harness's page.context()) that plays Lottie files. */
export async function openLottieWeb(context) {
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(e.message));
    await page.setContent(`<!doctype html><html><head><style>
        html, body { margin: 0; padding: 0; background: #808080; }
        #stage { position: absolute; left: 0; top: 0; }</style></head>
        <body><div id="stage"></div></body></html>`);
    await page.addScriptTag({ path: lottieWebScript() });

    /** The pictures of `frames` of the animation in `json` (text), in order. */
    async function frames(json, frameList) {
        const { w, h } = JSON.parse(json);
        await page.evaluate(async ([data, width, height]) => {
            window.kirotextAnimation?.destroy();
            const stage = document.getElementById("stage");
            stage.replaceChildren();
            stage.style.width = width + "px";
            stage.style.height = height + "px";
            const anim = window.lottie.loadAnimation({
                container: stage, renderer: "svg", loop: false, autoplay: false, animationData: JSON.parse(data),
            });
            window.kirotextAnimation = anim;
            if (!anim.isLoaded) await new Promise((resolve) => anim.addEventListener("DOMLoaded", resolve));
        }, [json, w, h]);
        const pictures = [];
        for (const frame of frameList) {
            await page.evaluate((f) => window.kirotextAnimation.goToAndStop(f, true), frame);
            const shot = decodePng(await page.locator("#stage").screenshot({ animations: "allow", caret: "initial" }));
            if (shot.width !== w || shot.height !== h)
                throw new Error(`lottie-web's picture is ${shot.width}x${shot.height}, the animation ${w}x${h}`);
            pictures.push(shot);
        }
        if (errors.length) throw new Error(`lottie-web reported errors:\n${errors.join("\n")}`);
        return pictures;
    }

    return { frames, close: () => page.close() };
}

/** rlottie's pictures of `frames` of the Lottie file at `file`, in order. */
export function rlottieFrames(file, frameList) {
    const program = process.env.KIROTEXT_RLOTTIE_FRAMES;
    if (!program || !fs.existsSync(program))
        throw new Error("KIROTEXT_RLOTTIE_FRAMES must name the kirotext_rlottie_frames program " +
            "(built with the tests; ctest sets it)");
    const r = spawnSync(program, [file, ...frameList.map(String)], { maxBuffer: 1 << 30 });
    if (r.status !== 0) throw new Error(`rlottie failed on ${file} (status ${r.status}): ${r.stderr}`);
    const newline = r.stdout.indexOf(10);
    const [width, height] = r.stdout.subarray(0, newline).toString("latin1").split(" ").map(Number);
    const size = width * height * 4;
    if (r.stdout.length !== newline + 1 + size * frameList.length)
        throw new Error(`rlottie gave ${r.stdout.length} bytes for ${frameList.length} frames of ${width}x${height}`);
    return frameList.map((_, i) => ({
        width, height, data: new Uint8Array(r.stdout.subarray(newline + 1 + i * size, newline + 1 + (i + 1) * size)),
    }));
}

