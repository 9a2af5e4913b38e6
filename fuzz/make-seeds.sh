#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>:
# movies the command makes (reader) and one request per catalogue effect in
# the builder's encoding (see BuilderFuzz.cpp). Usage: fuzz/make-seeds.sh KIROTEXT
set -euo pipefail
kirotext=$(realpath "$1")
cd "$(dirname "$0")"
mkdir -p corpus/reader corpus/builder

# Movies of the families the writer encodes differently: plain and masked
# whole-text effects, letter clips, a sweep, the type-writer, framing.
while read -r name effect args; do
  # shellcheck disable=SC2086
  "$kirotext" make "$effect" 'Hi\nyou' --in 0.5 --hold 0.25 --out 0.25 --fps 8 $args \
    -o "corpus/reader/seed-$name.swf" >/dev/null
done <<'MOVIES'
fade Fade --uncompressed
fade-cws Fade
blind WindowBlind --uncompressed
box Box --uncompressed
drop Drop --uncompressed
float Float
quiver Quiver --seed 1 --uncompressed
wave Snap_Wave --uncompressed
belch Snap_Belch
typewriter TypeWriter --uncompressed
framed Snap_Wink --before 0.25 --after 0.25 --uncompressed
styled UniteH --bold --italic --underline --strikeout --color ff0000 --loop --uncompressed
MOVIES

# Requests: id + 2, flags, the time selectors of in, hold, out, before and
# after (5: 1 s, 4: 0.5 s, 0: none), rate 12, stage 400 x 300, size 20, black,
# DejaVu Sans, then the text as UTF-16 ("Hi" LF "you").
for id in $(seq 0 25); do
  printf "\\x$(printf %02x $((id + 2)))\\x00\\x05\\x04\\x04\\x00\\x00\\x00\\x00\\x01\\x01"\
'\x00\x00\x00\x00\x00\x06\x00H\x00i\x00\n\x00y\x00o\x00u\x00' >"corpus/builder/seed-effect-$id"
done
# Long lines with every kind of break, NULs, lone surrogates and a pair, for a
# letter effect and the type-writer (id + 2: Drop 25, TypeWriter 8).
mixed='A\x00b\x00\r\x00\n\x00c\x00\n\x00\r\x00\x00\x00d\x00\x00\xd8e\x00\x3d\xd8\x00\xdef\x00\x00\xdc'
long=''
for _ in $(seq 40); do long+=$mixed; done
for id in 25 8; do
  printf "\x$(printf %02x "$id")\x00\x04\x03\x03\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x40\x02$long" \
    >"corpus/builder/seed-long-$id"
done
# Framed by static text before and after (flag 0x20), and uncompressed (0x10).
printf '\x16\x30\x05\x00\x00\x04\x04\x00\x00\x01\x01\x00\x00\x00\x00\x00\x02\x00H\x00i\x00' \
  >corpus/builder/seed-framed
