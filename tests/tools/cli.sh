#!/usr/bin/env bash
# Checks of the kirotext command: help, catalogue listing, argument errors
# (exit status 2, nothing written) and building effects into files.
set -u
kirotext="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect_status STATUS command...: runs the command, keeps stdout/stderr in $work.
expect_status() {
  local want=$1; shift
  "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
  local got=$?
  [ "$got" -eq "$want" ] || fail "'$*' exited $got, expected $want: $(cat "$work/stderr")"
}

expect_status 0 "$kirotext" --help
grep -q "usage: kirotext" "$work/stdout" || fail "--help prints no usage"
expect_status 0 "$kirotext" make --help
grep -q -- "--before S" "$work/stdout" || fail "make --help lists no --before"
expect_status 0 "$kirotext" list --help
expect_status 0 "$kirotext" --version
grep -qE "^kirotext [0-9]" "$work/stdout" || fail "--version prints no version"
expect_status 2 "$kirotext"
expect_status 2 "$kirotext" frobnicate

expect_status 0 "$kirotext" list
[ "$(tail -n +2 "$work/stdout" | wc -l)" -eq 26 ] || fail "list does not print 26 rows"
grep -qE "^11 +Snap_Piano +snap +1 +1\.0$" "$work/stdout" || fail "list row of Snap_Piano"
grep -qE "^25 +Drop2 +normal +3 +5\.5$" "$work/stdout" || fail "list row of Drop2"

expect_status 0 "$kirotext" list --json
node -e '
  const l = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const ok = l.length === 26 && l[20].name === "Snap_Wink" && l[20].type === "snap" &&
    l[20].timeCount === 1 && l[20].defaultTime === 3 && l[0].type === "normal" &&
    l.every((e, i) => e.id === i && Object.keys(e).join() === "id,name,type,timeCount,defaultTime");
  process.exit(ok ? 0 : 1);' "$work/stdout" || fail "list --json does not hold the catalogue"

# Bad input: exit 2, a message, and an existing file left as it was.
echo "earlier" >"$work/keep.swf"
while IFS='|' read -r args message; do
  # shellcheck disable=SC2086
  expect_status 2 "$kirotext" make $args -o "$work/keep.swf"
  grep -q -- "$message" "$work/stderr" || fail "make $args: no '$message' in: $(cat "$work/stderr")"
  [ "$(cat "$work/keep.swf")" = "earlier" ] || fail "make $args touched the output file"
done <<'CASES'
NoSuchEffect Hi|invalid text effect name
99 Hi|invalid text effect id
-1 Hi|invalid text effect id
12345678901 Hi|invalid text effect name
Fade Hi --in -1|cannot be negative
Fade Hi --hold nan|needs a number of seconds
Fade Hi --out inf|needs a number of seconds
Fade Hi --fps 0|frame rate
Fade Hi --fps 300|frame rate
Fade Hi --stage 0x100|stage
Fade Hi --stage 400|WIDTHxHEIGHT
Fade Hi --color 12345|RRGGBB
Fade Hi --size 0|--size
Fade Hi --bogus|unknown option
Fade|needs an effect and a text
Fade Hi --hold 5461.34|--hold 5461.34 gives 65536 frames
Fade Hi --before 5461.34|--before 5461.34 gives 65536 frames
None Hi --in 5461.34 --hold 0 --out 0|--in 5461.34 gives 65536 frames
None Hi --in 2000 --hold 2000 --out 2000|--in, --hold, --out
Snap_Wink Hi --before 3000 --after 2500|--before and --after
CASES
expect_status 2 "$kirotext" make Fade Hi
grep -q "needs an output file" "$work/stderr" || fail "make without -o"

# Building: one line on success, a file that starts with an SWF signature.
expect_status 0 "$kirotext" make fade 'Hello\nworld' -o "$work/fade.swf"
grep -qE "^Fade: 36 frames, 3\.000 s at 12 fps, text block [0-9.]+ x [0-9.]+ px, [0-9]+ bytes" \
  "$work/stdout" || fail "make prints no summary: $(cat "$work/stdout")"
[ "$(head -c 3 "$work/fade.swf")" = "CWS" ] || fail "default file is not zlib-compressed"
[ "$(umask 022; "$kirotext" make Fade Hi -o "$work/mode.swf" >/dev/null; stat -c %a "$work/mode.swf")" = 644 ] ||
  fail "the movie is not readable by others under umask 022"
expect_status 0 "$kirotext" make 0 Hi --uncompressed --in 1 --hold 0 --out 0 -o "$work/none.swf"
[ "$(head -c 3 "$work/none.swf")" = "FWS" ] || fail "--uncompressed file is not FWS"
grep -q "^None: 12 frames" "$work/stdout" || fail "None with --in 1 is not 12 frames"
printf 'from\nstdin' | "$kirotext" make Fade - -o "$work/stdin.swf" >"$work/stdout" 2>&1 ||
  fail "make with text from stdin: $(cat "$work/stdout")"
expect_status 0 "$kirotext" make Fade Hi --before 1 --after 0.5 -o "$work/framed.swf"
grep -q "^Fade: 54 frames" "$work/stdout" || fail "framed Fade is not 12 + 36 + 6 frames"
# An option given twice takes its last value; after "--" a text may start with "-".
expect_status 0 "$kirotext" make Fade Hi --in 5 --in 1 --hold 1 --out 1 -o "$work/twice.swf"
grep -q "^Fade: 36 frames" "$work/stdout" || fail "the last --in does not count: $(cat "$work/stdout")"
expect_status 0 "$kirotext" make -o "$work/dash.swf" Fade -- -dash
"$kirotext" inspect "$work/dash.swf" | grep -q '"  -dash  "' || fail "a text after -- is not the text"
expect_status 0 "$kirotext" make Snap_None Hi -o "$work/snap.swf"
grep -q "^Snap_None: 12 frames" "$work/stdout" || fail "a snap effect does not take its default time as in time"
# A failure while saving (here: the file size limit) leaves the earlier file
# as it was and no temporary file beside it.
long=$(printf 'x%.0s' $(seq 3000))
(trap '' XFSZ; ulimit -f 1; "$kirotext" make Fade "$long" --uncompressed -o "$work/keep.swf") \
  >"$work/stdout" 2>"$work/stderr"
[ $? -eq 1 ] || fail "a failed save does not exit 1: $(cat "$work/stderr")"
[ "$(cat "$work/keep.swf")" = "earlier" ] || fail "a failed save touched the earlier file"
ls "$work" | grep -q "keep.swf.tmp" && fail "a failed save left its temporary file"
# What no file could hold is refused before the work, with nothing written: a
# line wider than a text's fields, a first line of a million letters.
head -c 110000 /dev/zero | tr '\0' a | "$kirotext" make Fade - --size 3276 -o "$work/wide.swf" \
  >"$work/stdout" 2>"$work/stderr"
[ $? -eq 2 ] || fail "a line too wide for a file does not exit 2: $(cat "$work/stderr")"
grep -q "px an SWF file holds" "$work/stderr" || fail "a line too wide: $(cat "$work/stderr")"
for effect in Drop TypeWriter Snap_Wave; do
  head -c 1048576 /dev/zero | tr '\0' a | "$kirotext" make "$effect" - -o "$work/wide.swf" \
    >"$work/stdout" 2>"$work/stderr"
  [ $? -eq 2 ] || fail "$effect of a million letters does not exit 2: $(cat "$work/stderr")"
  grep -q "1048576 letters" "$work/stderr" || fail "$effect of a million letters: $(cat "$work/stderr")"
done
compgen -G "$work/wide.swf*" >/dev/null && fail "a refused text left a file"

# A Lottie animation for an output ending in .json or with --format lottie,
# also from an .swf read back; a format that is none is refused with nothing
# written.
expect_status 0 "$kirotext" make Fade Hi -o "$work/fade.json"
grep -q "^Fade: 36 frames" "$work/stdout" || fail "make -o x.json gives no summary: $(cat "$work/stdout")"
node -e 'const a = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  if (a.op !== 36 || a.fr !== 12 || a.w !== 400 || a.layers.at(-1).ty !== 1) process.exit(1)' "$work/fade.json" ||
  fail "-o x.json is not the Lottie animation of the movie: $(head -c 200 "$work/fade.json")"
expect_status 0 "$kirotext" make Fade Hi --format LOTTIE --transparent -o "$work/anim.swf"
node -e 'const a = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  if (a.layers.some((l) => l.ty === 1)) process.exit(1)' "$work/anim.swf" ||
  fail "--format lottie --transparent: $(head -c 200 "$work/anim.swf")"
expect_status 0 "$kirotext" make Fade Hi --format swf -o "$work/movie.json"
[ "$(head -c 3 "$work/movie.json")" = "CWS" ] || fail "--format swf does not write an .swf file"
expect_status 2 "$kirotext" make Fade Hi --format bodymovin -o "$work/bad.json"
grep -q "needs swf, lottie, png, webp or gif, not 'bodymovin'" "$work/stderr" ||
  fail "--format bodymovin: $(cat "$work/stderr")"
[ -e "$work/bad.json" ] && fail "a refused format wrote a file"
expect_status 0 "$kirotext" make Fade Hi -o "$work/hi.swf"
expect_status 0 "$kirotext" render "$work/hi.swf" -o "$work/rendered.json"
cmp -s "$work/rendered.json" "$work/fade.json" ||
  fail "render FILE.swf -o x.json differs from make -o x.json of the same movie"

# A movie and its Lottie animation are made without the picture libraries,
# which are loaded when a picture is first made (the dynamic loader tells).
for out in plain.swf plain.json plain.png; do
  LD_DEBUG=files "$kirotext" make Fade Hi -o "$work/$out" >/dev/null 2>"$work/loaded" ||
    fail "make -o $out: $(grep -v "file=\|^ *[0-9]*:" "$work/loaded")"
  case $out in
  *.png) grep -q "file=libcairo\.so" "$work/loaded" || fail "-o $out made without loading Cairo?" ;;
  *) grep -qE "file=lib(cairo|webp|webpmux|gif)\.so" "$work/loaded" &&
    fail "-o $out loads the picture libraries: $(grep -oE "file=lib(cairo|webp|gif)[^ ]*" "$work/loaded")" ;;
  esac
done

# Special files are refused and left as they are; a link is written through
# and stays a link; a file keeps its modes; "-o -" writes to standard output.
mkfifo "$work/fifo.swf"
mkdir "$work/dir.swf"
for special in fifo dir; do
  expect_status 2 "$kirotext" make Fade Hi -o "$work/$special.swf"
  grep -q "is not a regular file" "$work/stderr" || fail "-o $special: $(cat "$work/stderr")"
done
[ -p "$work/fifo.swf" ] || fail "the FIFO given as output was replaced"
[ -d "$work/dir.swf" ] || fail "the folder given as output was replaced"
echo "earlier" >"$work/target.swf"
ln -s target.swf "$work/link.swf"
expect_status 0 "$kirotext" make Fade Hi -o "$work/link.swf"
[ -L "$work/link.swf" ] || fail "the symbolic link given as output is no longer a link"
[ "$(head -c 3 "$work/target.swf")" = "CWS" ] || fail "the movie was not written through the link"
echo "earlier" >"$work/private.swf"
chmod 600 "$work/private.swf"
expect_status 0 "$kirotext" make Fade Hi -o "$work/private.swf"
[ "$(stat -c %a "$work/private.swf")" = 600 ] || fail "the file lost its mode 0600: $(stat -c %a "$work/private.swf")"
"$kirotext" make Fade Hi -o - >"$work/stdout.swf" 2>"$work/stderr" || fail "-o -: $(cat "$work/stderr")"
[ "$(head -c 3 "$work/stdout.swf")" = "CWS" ] || fail "-o - writes no movie to standard output"
grep -q "^Fade: 36 frames" "$work/stderr" || fail "-o - gives no summary on standard error"
[ -e "$work/-" ] && fail "-o - made a file named '-'"
expect_status 0 "$kirotext" inspect "$work/stdout.swf"

# A signal while the movie is being encoded and written removes the
# temporary file and ends the command with 128 + the signal; the earlier file
# stays. (Job control keeps SIGINT of a background job from being ignored.)
typed=$(printf 'abcdefghij%.0s' $(seq 300))
set -m
for signal in INT TERM HUP; do
  echo "earlier" >"$work/sig.swf"
  "$kirotext" make TypeWriter "$typed" -o "$work/sig.swf" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 3000); do
    compgen -G "$work/sig.swf.tmp-*" >/dev/null && break
    sleep 0.002
  done
  compgen -G "$work/sig.swf.tmp-*" >/dev/null || fail "no temporary file seen during the save ($signal)"
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  want=$((128 + $(kill -l "$signal")))
  [ "$status" -eq "$want" ] || fail "SIG$signal during a save: exit $status, expected $want"
  compgen -G "$work/sig.swf.tmp-*" >/dev/null && fail "SIG$signal left the temporary file"
  [ "$(cat "$work/sig.swf")" = "earlier" ] || fail "SIG$signal touched the earlier file"
done
set +m

expect_status 0 "$kirotext" make Fade Hi --font "No Such Family 123" -o "$work/sub.swf"
grep -q "is not installed; using" "$work/stderr" || fail "no word about the substitute font"

# inspect: what a made file holds, and refusals of what is no SWF file.
expect_status 0 "$kirotext" make Fade Hi --in 1 --hold 0.5 --out 0.5 -o "$work/insp.swf"
expect_status 0 "$kirotext" inspect "$work/insp.swf"
grep -qE "^ +[0-9]+ +sprite +24 frames: " "$work/stdout" || fail "inspect shows no 24-frame effect sprite: $(cat "$work/stdout")"
grep -qE "^ +[0-9]+ +text +\"  Hi  \" in font [0-9]+" "$work/stdout" || fail "inspect shows no text string"
grep -qE "^stage 400 x 300 px, background #FFFFFF, 12 fps, 24 frames$" "$work/stdout" || fail "inspect header line"
grep -qE "^root timeline: 24 frames: 1 place, 1 stop-all" "$work/stdout" || fail "inspect root timeline"
expect_status 0 "$kirotext" make Fade Hi --loop -o "$work/loop.swf"
expect_status 0 "$kirotext" inspect "$work/loop.swf"
grep -q "^root timeline: 36 frames: 1 place" "$work/stdout" || fail "inspect of a looping movie"
grep -q "stop" "$work/stdout" && fail "--loop still stops the root"
expect_status 0 "$kirotext" inspect "$work/insp.swf" --json
node -e '
  const i = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const effect = i.characters.find((c) => c.id === i.root.characters[0]);
  const ok = i.signature === "CWS" && i.version >= 8 && i.frameCount === 24 && effect.kind === "sprite" &&
    effect.frames === 24 && effect.timeline.frames === 24 && i.root.stopAlls === 1 &&
    i.characters.some((c) => c.kind === "font" && c.name === "DejaVu Sans" && c.glyphs === 3);
  process.exit(ok ? 0 : 1);' "$work/stdout" || fail "inspect --json does not describe the movie: $(cat "$work/stdout")"
# make --json: the summary as one object, with the numbers of the sentence.
expect_status 0 "$kirotext" make Fade 'Hello\nworld' --fps 25 -o "$work/sum.swf"
cp "$work/stdout" "$work/sentence"
expect_status 0 "$kirotext" make Fade 'Hello\nworld' --fps 25 -o "$work/sum.swf" --json
node -e '
  const fs = require("fs");
  const [json, sentence, file] = process.argv.slice(1);
  const lines = fs.readFileSync(json, "utf8").split("\n").filter(Boolean);
  const s = JSON.parse(lines[0]);
  const m = fs.readFileSync(sentence, "utf8").match(/text block ([0-9.]+) x ([0-9.]+) px, ([0-9]+) bytes/);
  const ok = lines.length === 1 && Object.keys(s).join() === "effect,frames,seconds,width,height,bytes,output" &&
    s.effect === "Fade" && s.frames === 75 && s.seconds === 3 && s.output === file &&
    s.bytes === fs.statSync(file).size && s.bytes === Number(m[3]) &&
    Math.abs(s.width - Number(m[1])) <= 0.05 && Math.abs(s.height - Number(m[2])) <= 0.05 && s.height > 0;
  process.exit(ok ? 0 : 1);' "$work/stdout" "$work/sentence" "$work/sum.swf" ||
  fail "make --json: $(cat "$work/stdout")"

# batch: one JSON line per request, in input order (the first request is the
# slowest), each output written; a blank line is skipped but counted.
mkdir "$work/batch"
cat >"$work/batch/good.jsonl" <<JSON
{"effect": "TypeWriter", "text": "$(printf 'typed %.0s' $(seq 40))", "output": "$work/batch/1.swf", "in": 4, "fps": 60}

{"effect": 0, "text": "None", "output": "$work/batch/3.swf", "in": 1, "hold": 0, "out": 0, "uncompressed": true}
{"effect": "fade", "text": "Two\nlines", "output": "$work/batch/4.swf", "bold": false, "stage": "640x480", "color": "#FF0000", "size": 20}
{"effect": "Snap_None", "text": "Hi", "output": "$work/batch/5.swf", "before": 1, "after": 0.5}
JSON
expect_status 0 "$kirotext" batch "$work/batch/good.jsonl" -j 3
node -e '
  const fs = require("fs");
  const [file, dir] = process.argv.slice(1);
  const r = fs.readFileSync(file, "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const frames = { 3: 12, 4: 36, 5: 30 };
  const ok = r.map((x) => x.line).join() === "1,3,4,5" && r.every((x) => x.ok === true &&
      x.output === dir + "/" + x.line + ".swf" && x.bytes === fs.statSync(x.output).size &&
      (frames[x.line] === undefined || x.frames === frames[x.line])) &&
    r[0].effect === "TypeWriter" && r[1].effect === "None" && r[2].effect === "Fade";
  process.exit(ok ? 0 : 1);' "$work/stdout" "$work/batch" || fail "batch of good requests: $(cat "$work/stdout")"
[ "$(head -c 3 "$work/batch/3.swf")" = "FWS" ] || fail "batch: \"uncompressed\": true is not FWS"
"$kirotext" inspect "$work/batch/4.swf" | grep -q "stage 640 x 480 px" || fail "batch: the stage of a request"

# Each request's seed holds for that request alone, whatever runs beside it:
# the same seed gives the file make gives, another seed another shaking.
for n in 1 2 3 4 5 6; do
  echo "{\"effect\": \"Quiver\", \"text\": \"Shake it\", \"output\": \"$work/batch/q$n.swf\", \"seed\": $((n % 2 ? 7 : 1000 + n))}"
done >"$work/batch/seeds.jsonl"
expect_status 0 "$kirotext" batch "$work/batch/seeds.jsonl" -j 6
expect_status 0 "$kirotext" make Quiver "Shake it" --seed 7 -o "$work/batch/q.swf"
for n in 1 3 5; do cmp -s "$work/batch/q.swf" "$work/batch/q$n.swf" || fail "batch: seed 7 of request $n was not kept"; done
cmp -s "$work/batch/q.swf" "$work/batch/q2.swf" && fail "batch: request 2 shook with another request's seed"

# The progress bar goes to standard error when it is a terminal, and only then.
[ -s "$work/stderr" ] && fail "batch wrote to standard error that is no terminal: $(cat "$work/stderr")"
if command -v script >/dev/null; then
  script -qec "'$kirotext' batch '$work/batch/seeds.jsonl' -j 2 >/dev/null" /dev/null >"$work/tty" ||
    fail "batch on a terminal: $(cat "$work/tty")"
  grep -qE '\[#+\] 6/6 .*/s' "$work/tty" || fail "no progress bar on a terminal: $(cat "$work/tty")"
fi
expect_status 0 "$kirotext" batch --help
grep -q "usage: kirotext batch FILE" "$work/stdout" || fail "batch --help"

# A failing request does not stop the others: exit 1, its error in its line.
printf '%s\n' "{\"effect\": \"Fade\", \"text\": \"a\", \"output\": \"$work/batch/f1.swf\"}" \
  "{\"effect\": \"NoSuchEffect\", \"text\": \"b\", \"output\": \"$work/batch/f2.swf\"}" \
  "{\"effect\": \"Fade\", \"text\": \"c\", \"output\": \"$work/batch/f3.swf\", \"in\": -1}" \
  "{\"effect\": \"Fade\", \"text\": \"d\", \"output\": \"$work/batch/f4.swf\", \"colour\": \"FF0000\"}" \
  "{\"effect\": \"Fade\", \"text\": \"e\"}" \
  "{\"effect\": \"Fade\", \"text\": \"f\", \"output\": \"$work/batch/f1.swf\"}" \
  "{\"effect\": \"Fade\", \"text\": \"g\", \"output\": \"$work/batch/f7.swf\", \"size\": \"36\"}" \
  "{\"effect\": \"Drop\", \"text\": \"h\", \"output\": \"$work/batch/f8.swf\", \"bold\": true}" \
  "{\"effect\": \"Fade\", \"text\": \"i\", \"output\": \"-\"}" \
  "{\"effect\": \"Fade\", \"text\": \"j\", \"output\": \"$work/fifo.swf\"}" \
  >"$work/batch/mixed.jsonl"
expect_status 1 "$kirotext" batch "$work/batch/mixed.jsonl"
node -e '
  const r = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map((l) => JSON.parse(l));
  const want = [null, "invalid text effect name", "in cannot be negative", "unknown key .colour.",
    "no .output.", "line 1 writes the same output", "size needs a number", null,
    "standard output holds the results", "is not a regular file"];
  const ok = r.length === 10 && r.every((x, i) => x.line === i + 1 &&
    (want[i] === null ? x.ok === true : x.ok === false && new RegExp(want[i]).test(x.error)));
  process.exit(ok ? 0 : 1);' "$work/stdout" || fail "batch with failing requests: $(cat "$work/stdout")"
for n in 1 8; do [ -s "$work/batch/f$n.swf" ] || fail "batch: request $n was not written"; done
for n in 2 3 4 7; do [ -e "$work/batch/f$n.swf" ] && fail "batch: failed request $n wrote a file"; done

# An unusable batch (a line that is not a JSON object, a file that cannot be
# read) exits 2 naming it, before any work: nothing written, nothing printed.
for bad in '{"effect": "Fade", "text": "a"' '[1, 2]' '"text"'; do
  printf '%s\n' "{\"effect\": \"Fade\", \"text\": \"a\", \"output\": \"$work/batch/u1.swf\"}" "" "$bad" \
    >"$work/batch/unusable.jsonl"
  expect_status 2 "$kirotext" batch "$work/batch/unusable.jsonl"
  grep -q "line 3 is not a JSON object" "$work/stderr" || fail "batch line '$bad': $(cat "$work/stderr")"
  [ -s "$work/stdout" ] && fail "batch line '$bad' printed results"
  [ -e "$work/batch/u1.swf" ] && fail "batch line '$bad': a request ran before the batch was refused"
done
expect_status 2 "$kirotext" batch "$work/batch/missing.jsonl"
grep -q "cannot read" "$work/stderr" || fail "batch of a missing file: $(cat "$work/stderr")"
expect_status 2 "$kirotext" batch "$work/batch/good.jsonl" -j 0
expect_status 2 "$kirotext" batch
echo "{\"effect\": \"Fade\", \"text\": \"in\", \"output\": \"$work/batch/stdin.swf\"}" |
  "$kirotext" batch - >"$work/stdout" 2>&1 || fail "batch from standard input: $(cat "$work/stdout")"
[ -s "$work/batch/stdin.swf" ] || fail "batch from standard input wrote nothing"

# inspect --json keeps every digit of a number and is UTF-8 whatever the file
# holds: a stage of 2^30 - 1 twips (53687091.15 px), and a font name whose
# bytes are not UTF-8.
node -e '
  const b = Buffer.alloc(8 + 17 + 4 + 2);
  b.write("FWS"); b[3] = 10; b.writeUInt32LE(b.length, 4);
  let bit = 64;
  const put = (v, n) => { for (let i = n - 1; i >= 0; i--, bit++) if ((v >> i) & 1) b[bit >> 3] |= 0x80 >> (bit & 7); };
  put(31, 5); put(0, 31); put(2 ** 30 - 1, 31); put(0, 31); put(6000, 31);
  b.writeUInt16LE(12 << 8, 25); b.writeUInt16LE(1, 27);
  require("fs").writeFileSync(process.argv[1], b);' "$work/wide.swf"
expect_status 0 "$kirotext" inspect "$work/wide.swf" --json
node -e '
  const i = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  process.exit(i.width === 53687091.15 && i.height === 300 ? 0 : 1);' "$work/stdout" ||
  fail "inspect --json loses digits: $(cat "$work/stdout")"
expect_status 0 "$kirotext" inspect "$work/wide.swf"
grep -q "^stage 53687091.15 x 300 px" "$work/stdout" || fail "the listing loses digits: $(cat "$work/stdout")"
expect_status 0 "$kirotext" make Fade Hi --uncompressed -o "$work/name.swf"
node -e '
  const fs = require("fs");
  const b = fs.readFileSync(process.argv[1]);
  const at = b.indexOf("DejaVu Sans");
  b[at + 4] = 0xff; b[at + 5] = 0xc3;
  fs.writeFileSync(process.argv[1], b);' "$work/name.swf"
expect_status 0 "$kirotext" inspect "$work/name.swf" --json
node -e '
  const text = new TextDecoder("utf-8", { fatal: true }).decode(require("fs").readFileSync(process.argv[1]));
  const font = JSON.parse(text).characters.find((c) => c.kind === "font");
  process.exit(font.name === "Deja\ufffd\ufffd Sans" ? 0 : 1);' "$work/stdout" ||
  fail "inspect --json of a font name that is not UTF-8: $(cat "$work/stdout")"

head -c 100 /dev/urandom >"$work/garbage.swf"
printf 'FWS\010\377\377\000\000' >"$work/short.swf"
head -c 200 "$work/insp.swf" >"$work/cut.swf"
for bad in garbage short cut missing; do
  expect_status 2 "$kirotext" inspect "$work/$bad.swf"
  grep -q "^kirotext: " "$work/stderr" || fail "inspect $bad.swf says nothing on standard error"
done
grep -q "cannot read" "$work/stderr" || fail "inspect of a missing file: $(cat "$work/stderr")"
expect_status 2 "$kirotext" inspect "$work"
grep -q "cannot read" "$work/stderr" || fail "inspect of a folder: $(cat "$work/stderr")"
# The reader's memory is bounded: 10 million empty tags are counted without
# being copied, and a body that inflates past the reader's limit is refused
# before it is inflated.
node -e '
  const fs = require("fs"), zlib = require("zlib");
  const n = 10000000, head = Buffer.from([0x00, 0, 12, 1, 0]);
  const tags = Buffer.alloc(2 * n);
  for (let i = 0; i < n; i++) { tags[2 * i] = 0x40; tags[2 * i + 1] = 0xC2; } // code 777, empty
  const body = Buffer.concat([head, tags, Buffer.from([0, 0])]);
  const fws = Buffer.from("FWS\x08\0\0\0\0", "latin1");
  fws.writeUInt32LE(8 + body.length, 4);
  fs.writeFileSync(process.argv[1], Buffer.concat([fws, body]));
  const deflate = zlib.createDeflate({ level: 9 }), parts = [];
  deflate.on("data", (d) => parts.push(d));
  deflate.on("end", () => {
    const cws = Buffer.from("CWS\x08\0\0\0\0", "latin1");
    cws.writeUInt32LE(8 + 300 * 2 ** 20, 4);
    fs.writeFileSync(process.argv[2], Buffer.concat([cws, ...parts]));
  });
  const zeros = Buffer.alloc(2 ** 20);
  for (let i = 0; i < 300; i++) deflate.write(zeros);
  deflate.end();' "$work/tags.swf" "$work/bomb.swf"
/usr/bin/time -f %M -o "$work/peak" "$kirotext" inspect "$work/tags.swf" >"$work/stdout" 2>"$work/stderr" ||
  fail "inspect of 10 million empty tags: $(cat "$work/stderr")"
grep -q "10000000 other tags" "$work/stdout" || fail "inspect does not count 10 million tags: $(cat "$work/stdout")"
[ "$(tail -n 1 "$work/peak")" -lt 262144 ] || fail "inspect of a 20 MB file took $(tail -n 1 "$work/peak") KB"
/usr/bin/time -f %M -o "$work/peak" "$kirotext" inspect "$work/bomb.swf" >"$work/stdout" 2>"$work/stderr"
[ $? -eq 2 ] || fail "inspect of a body of 300 MB did not exit 2"
grep -q "bytes this reader reads" "$work/stderr" || fail "inspect of a body of 300 MB: $(cat "$work/stderr")"
[ "$(tail -n 1 "$work/peak")" -lt 262144 ] || fail "inspect of a 300 MB body took $(tail -n 1 "$work/peak") KB"
expect_status 2 "$kirotext" inspect
expect_status 2 "$kirotext" inspect "$work/insp.swf" --bogus
expect_status 0 "$kirotext" inspect --help
grep -q "usage: kirotext inspect" "$work/stdout" || fail "inspect --help"

[ "$failures" -eq 0 ] && echo "all command checks passed"
exit $((failures > 0))
