#!/usr/bin/env bash
# Writes every catalogue effect into DIR in the configurations a change of the
# writer is compared in: default times; 10 fps with in 0.5, hold 0.4 and
# out 0.3; each snap effect framed by static text before and after it.
# Quiver's shaking uses a fixed seed in all of them. Comparing two such
# directories (cmp, or scripts/compare-display-lists.mjs) shows what a change
# did to the written files.
#
#   scripts/catalogue-files.sh path/to/kirotext DIR
set -euo pipefail
tool=$1
dir=$2
mkdir -p "$dir"
text='Hello, kirotext
second line'
"$tool" list --json | node -e '
  const list = JSON.parse(require("fs").readFileSync(0, "utf8"));
  for (const e of list) console.log(e.id, e.name, e.type);' |
  while read -r id name type; do
    "$tool" make "$id" "$text" -o "$dir/$name.default.swf" --seed 7 >/dev/null
    "$tool" make "$id" "$text" -o "$dir/$name.10fps.swf" --seed 7 \
      --fps 10 --in 0.5 --hold 0.4 --out 0.3 >/dev/null
    if [ "$type" = snap ]; then
      "$tool" make "$id" "$text" -o "$dir/$name.framed.swf" --seed 7 \
        --before 0.5 --after 0.7 >/dev/null
    fi
  done
