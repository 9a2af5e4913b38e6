#!/usr/bin/env node
// Plays an .swf in the browser with Ruffle: serves a page, Ruffle (from the
// repository's node_modules) and the movie on 127.0.0.1, and prints the URL.
//
//   node scripts/preview.mjs out/hello.swf [--port 8080]
//
// Ruffle's .wasm cannot load from a file:// page, so the page is served.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const ruffleDir = path.join(here, '..', 'node_modules', '@ruffle-rs', 'ruffle');
const args = process.argv.slice(2);
if (args.length === 0 || args.includes('--help') || args.includes('-h')) {
  console.log('usage: node scripts/preview.mjs FILE.swf [--port N]');
  process.exit(args.length === 0 ? 2 : 0);
}
const swf = path.resolve(args[0]);
const portArg = args.indexOf('--port');
const port = portArg >= 0 ? Number(args[portArg + 1]) : 0;
if (!fs.existsSync(swf)) {
  console.error(`preview: no such file: ${args[0]}`);
  process.exit(2);
}
if (!fs.existsSync(path.join(ruffleDir, 'ruffle.js'))) {
  console.error('preview: Ruffle is not installed; run scripts/setup.sh first');
  process.exit(2);
}

const page = `<!doctype html>
<html><head><meta charset="utf-8"><title>${path.basename(swf)}</title>
<style>body{margin:0;background:#333;display:flex;justify-content:center;align-items:center;height:100vh}</style>
</head><body>
<div id="player"></div>
<script>window.RufflePlayer = window.RufflePlayer || {};
window.RufflePlayer.config = { autoplay: "on", unmuteOverlay: "hidden", splashScreen: false };</script>
<script src="/ruffle/ruffle.js"></script>
<script>
  const ruffle = window.RufflePlayer.newest();
  const player = ruffle.createPlayer();
  document.getElementById("player").appendChild(player);
  player.load("/movie.swf");
</script>
</body></html>`;

const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.map': 'application/json' };
const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://127.0.0.1');
  if (url.pathname === '/') {
    res.writeHead(200, { 'content-type': 'text/html' }).end(page);
  } else if (url.pathname === '/movie.swf') {
    res.writeHead(200, { 'content-type': 'application/x-shockwave-flash' });
    fs.createReadStream(swf).pipe(res);
  } else if (url.pathname.startsWith('/ruffle/')) {
    // Only plain file names inside Ruffle's folder are served.
    const name = path.basename(url.pathname);
    const file = path.join(ruffleDir, name);
    if (name !== url.pathname.slice('/ruffle/'.length) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'content-type': types[path.extname(name)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  } else {
    res.writeHead(404).end();
  }
});
server.listen(port, '127.0.0.1', () => {
  console.log(`preview: open http://127.0.0.1:${server.address().port}/ (Ctrl-C to stop)`);
});
