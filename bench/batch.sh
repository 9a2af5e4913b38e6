#!/usr/bin/env bash
# Throughput of 'kirotext batch' against one 'kirotext make' per request, side
# by side in one run: N requests of mixed effects (every catalogue effect in
# turn, texts of one to three lines, sizes, styles, colours and stages varied),
# the same requests as batch lines and as make command lines.
#
#   bench/batch.sh [KIROTEXT] [N] [JOBS]
#
# KIROTEXT defaults to build/release/kirotext (a Release build), N to 10000,
# JOBS to every core. Prints requests per second of each way and the ratios.
set -euo pipefail
kirotext=$(realpath "${1:-build/release/kirotext}")
count=${2:-10000}
jobs=${3:-$(nproc)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The requests: requests.jsonl for batch; makes.txt, the same requests as
# make arguments, one request a line, quoted for xargs.
node - "$count" "$work" <<'JS'
const fs = require("fs");
const [count, dir] = [Number(process.argv[2]), process.argv[3]];
const words = ["Hello", "kirotext", "Chapter one", "Press start", "Game over", "Welcome back",
  "Lesson 12: fractions", "Thank you for watching", "Level up!", "See you soon"];
const lines = [], makes = [];
const quote = (a) => "'" + a + "'"; // no request holds a quote or a line break
for (let i = 0; i < count; i++) {
  const text = Array.from({ length: 1 + (i % 3) }, (_, k) => words[(i + 3 * k) % words.length]).join("\n");
  const r = { effect: i % 26, text, output: `${dir}/out/${i % 100}/${i}.swf`, size: 24 + (i % 5) * 8 };
  if (i % 4 === 1) r.bold = true;
  if (i % 7 === 2) r.italic = true;
  if (i % 5 === 3) r.color = "#336699";
  if (i % 6 === 4) r.stage = "640x480";
  if (i % 9 === 5) r.fps = 24;
  if (i % 26 === 20) r.seed = i;
  lines.push(JSON.stringify(r));
  const a = ["make", String(r.effect), text.replace(/\n/g, "\\n"), "-o", r.output, "--size", String(r.size)];
  for (const k of ["bold", "italic"]) if (r[k]) a.push("--" + k);
  for (const k of ["color", "stage", "fps", "seed"]) if (r[k] !== undefined) a.push("--" + k, String(r[k]));
  makes.push(a.map(quote).join(" "));
}
fs.writeFileSync(dir + "/requests.jsonl", lines.join("\n") + "\n");
fs.writeFileSync(dir + "/makes.txt", makes.join("\n") + "\n");
for (let d = 0; d < 100; d++) fs.mkdirSync(`${dir}/out/${d}`, { recursive: true });
JS

now() { date +%s.%N; }
# Runs a way, checks it wrote every file, and prints its requests per second.
measure() {
  rm -rf "$work"/out/*/*.swf
  local start end
  start=$(now)
  "$@" >"$work/results" || { echo "failed: $*" >&2; exit 1; }
  end=$(now)
  local written
  written=$(find "$work/out" -name '*.swf' | wc -l)
  [ "$written" -eq "$count" ] || { echo "$* wrote $written files of $count" >&2; exit 1; }
  awk -v n="$count" -v a="$start" -v b="$end" 'BEGIN { printf "%.0f", n / (b - a) }'
}
makes() { xargs -a "$work/makes.txt" -L 1 -P "$1" "$kirotext"; }

batch_n=$(measure "$kirotext" batch "$work/requests.jsonl" -j "$jobs")
make_n=$(measure makes "$jobs")
batch_1=$(measure "$kirotext" batch "$work/requests.jsonl" -j 1)
make_1=$(measure makes 1)

echo "$count requests of mixed effects; $jobs jobs on $(nproc) cores"
printf '%-40s %8s requests/s\n' "kirotext batch -j $jobs" "$batch_n" \
  "one kirotext make per request, $jobs at once" "$make_n" \
  "kirotext batch -j 1" "$batch_1" "one kirotext make per request, in turn" "$make_1"
awk -v j="$jobs" -v a="$batch_n" -v b="$make_n" -v c="$batch_1" -v d="$make_1" 'BEGIN {
  printf "batch / make per request: %.1fx with %s jobs, %.1fx with 1\n", a / b, j, c / d }'
