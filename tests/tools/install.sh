#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds a program against it
# with find_package(kirotext): a host with its own font source.
set -eu
build=$(dirname "$1")
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
flags=""
if grep -q "^KIROTEXT_SANITIZE:BOOL=ON" "$build/CMakeCache.txt"; then
  flags="-fsanitize=address,undefined"
fi
cmake -S "$source/tests/install/consumer" -B "$work/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$work/build" >/dev/null
out=$("$work/build/consumer")
[ "$out" = "26 20 Host Squares" ] || { echo "consumer printed '$out'"; exit 1; }
test -x "$work/prefix/bin/kirotext" || { echo "the command is not installed"; exit 1; }
# The installed command builds an effect and reads it back.
"$work/prefix/bin/kirotext" make Fade "Hello" -o "$work/fade.swf" >/dev/null
[ "$(head -c 3 "$work/fade.swf")" = "CWS" ] || { echo "the installed command wrote no movie"; exit 1; }
"$work/prefix/bin/kirotext" inspect "$work/fade.swf" | grep -q "36 frames" ||
  { echo "the installed command does not read its movie back"; exit 1; }
echo "installed library works from find_package"
