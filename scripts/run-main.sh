#!/usr/bin/env bash
# Sets up the machine, builds kirotext (release) and builds one effect into an
# .swf file: out/hello.swf unless other arguments are given, which then go to
# `kirotext make` as they stand.
set -euo pipefail
cd "$(dirname "$0")/.."
KIROTEXT_SKIP_BROWSER=1 scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIROTEXT_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
mkdir -p out
if [ $# -eq 0 ]; then
  set -- Fade "Hello, kirotext" -o out/hello.swf
fi
build/release/kirotext make "$@"
# Where the movie went: the argument after -o / --output.
out=""
prev=""
for a in "$@"; do
  if [ "$prev" = "-o" ] || [ "$prev" = "--output" ]; then out=$a; fi
  prev=$a
done
if [ -n "$out" ]; then
  echo "To look at it in a browser (Ruffle): node scripts/preview.mjs $out"
fi
