#!/usr/bin/env bash
# Checks of the command's picture outputs: bad input gets a clear message,
# exit status 2 and nothing written; a long render shows its progress on a
# terminal only.
set -u
kirotext="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# refused MESSAGE-PATTERN args...: exit 2, the message on stderr, nothing new in $work/out.
refused() {
  local pattern=$1; shift
  rm -rf "$work/out"; mkdir "$work/out"
  "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
  local got=$?
  [ "$got" -eq 2 ] || fail "'$*' exited $got, expected 2"
  grep -qiE -- "$pattern" "$work/stderr" || fail "'$*' said '$(cat "$work/stderr")', expected /$pattern/"
  [ -z "$(ls -A "$work/out")" ] || fail "'$*' left $(ls -A "$work/out")"
}

"$kirotext" make Fade Hi -o "$work/fade.swf" --in 0.2 --hold 0 --out 0.2 >/dev/null || fail "make fade.swf"
echo "not a movie" >"$work/bad.swf"

refused "unknown output extension '\.txt'" "$kirotext" make Fade Hi -o "$work/out/a.txt"
refused "cannot tell the format" "$kirotext" make Fade Hi -o "$work/out/noextension"
refused "--format needs swf, lottie, png, webp or gif" "$kirotext" make Fade Hi -o "$work/out/a.webp" --format bmp
refused "is not a directory" "$kirotext" make Fade Hi -o "$work/out/missing/a.webp"
refused "is not a directory" "$kirotext" render "$work/fade.swf" -o "$work/out/missing/a.gif"
refused "too large .*16384" "$kirotext" make Fade Hi -o "$work/out/a.webp" --scale 50
refused "too large" "$kirotext" render "$work/fade.swf" -o "$work/out/a.png" --scale 1e300
refused "--scale needs a number above 0" "$kirotext" make Fade Hi -o "$work/out/a.gif" --scale 0
refused "--transparent is for WebP, PNG and Lottie" "$kirotext" make Fade Hi -o "$work/out/a.gif" --transparent
refused "--quality is for WebP" "$kirotext" make Fade Hi -o "$work/out/a.gif" --quality 50
refused "--quality needs a whole number from 0 to 100" "$kirotext" make Fade Hi -o "$work/out/a.webp" --quality 101
refused "--sheet-frames is for the PNG" "$kirotext" make Fade Hi -o "$work/out/a.webp" --sheet-frames 1,2
refused "frame 99" "$kirotext" render "$work/fade.swf" -o "$work/out/a.png" --sheet-frames 1,99
refused "--sheet-frames needs frame numbers" "$kirotext" render "$work/fade.swf" -o "$work/out/a.png" --sheet-frames 1,,2
refused "--scale is for pictures" "$kirotext" make Fade Hi -o "$work/out/a.swf" --scale 2
refused "cannot read .*bad\.swf" "$kirotext" render "$work/bad.swf" -o "$work/out/a.webp"
refused "cannot read .*nothere\.swf" "$kirotext" render "$work/nothere.swf" -o "$work/out/a.webp"
refused "needs an output file" "$kirotext" render "$work/fade.swf"
# An unwritable directory (root may write anywhere, so only as another user).
if [ "$(id -u)" -ne 0 ]; then
  mkdir "$work/locked" && chmod 500 "$work/locked"
  refused "not writable" "$kirotext" make Fade Hi -o "$work/locked/a.webp"
fi

# A picture over an existing file replaces it whole; a failed one leaves it.
echo "earlier" >"$work/keep.webp"
"$kirotext" make Fade Hi -o "$work/keep.webp" --scale 50 >/dev/null 2>&1
[ "$(cat "$work/keep.webp")" = "earlier" ] || fail "a refused render touched the earlier file"
"$kirotext" render "$work/fade.swf" -o "$work/keep.webp" >/dev/null || fail "render over a file"
[ "$(head -c 4 "$work/keep.webp")" = "RIFF" ] || fail "render did not replace the earlier file"
[ -z "$(ls "$work" | grep tmp)" ] || fail "temporary files left: $(ls "$work")"

# A batch request may ask for pictures too, with the same keys.
printf '{"effect": "Fade", "text": "Hi", "output": "%s", "in": 0.2, "hold": 0, "out": 0.2, "scale": 2}\n' \
  "$work/batch.webp" | "$kirotext" batch - >"$work/batch.json" 2>&1 || fail "batch with a picture output"
grep -q '"ok":true' "$work/batch.json" || fail "batch picture request: $(cat "$work/batch.json")"
[ "$(head -c 4 "$work/batch.webp")" = "RIFF" ] || fail "batch wrote no WebP"

# Progress: a render of over a second reports on a terminal, and only there.
long=(render "$work/fade.swf" -o "$work/long.gif" --scale 6)
"$kirotext" "${long[@]}" >/dev/null 2>"$work/stderr" || fail "long render failed"
grep -q "frames" "$work/stderr" && fail "progress shown though standard error is no terminal"
if command -v script >/dev/null 2>&1; then
  started=$(date +%s%N)
  script -qec "'$kirotext' ${long[*]} >/dev/null" /dev/null >"$work/tty" 2>&1 || fail "long render on a terminal failed"
  took=$(( ($(date +%s%N) - started) / 1000000 ))
  # Only a render that took over a second must have shown it (a fast build may not).
  if [ "$took" -gt 1500 ]; then
    grep -qE "rendering .*: [0-9]+ of [0-9]+ frames" "$work/tty" || fail "no progress on a terminal: $(cat "$work/tty")"
  fi
fi

[ "$failures" -eq 0 ] && echo "picture output checks passed"
exit $((failures > 0))
