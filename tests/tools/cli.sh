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
expect_status 2 "$kirotext" inspect
expect_status 2 "$kirotext" inspect "$work/insp.swf" --bogus
expect_status 0 "$kirotext" inspect --help
grep -q "usage: kirotext inspect" "$work/stdout" || fail "inspect --help"

[ "$failures" -eq 0 ] && echo "all command checks passed"
exit $((failures > 0))
