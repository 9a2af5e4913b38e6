#!/usr/bin/env bash
# Installs the library into a temporary prefix and builds a program against it
# (a host with its own font source) both ways: against the static library of
# this build, with find_package(kirotext) and with pkg-config; and against a
# shared build of the library, made here, with pkg-config. The shared library
# is also used from a C99 program and from Python through ctypes alone, and the
# movies they write are read with the independent swf-parser; it must export
# the public API and nothing of FreeType, fontconfig, zlib or the internals.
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
consumer_prints="26 20 Host Squares"
out=$("$work/build/consumer")
[ "$out" = "$consumer_prints" ] || { echo "consumer printed '$out'"; exit 1; }
# The static library through pkg-config, with what it needs itself (--static).
pc=$(find "$work/prefix" -name kirotext.pc)
[ -n "$pc" ] || { echo "no kirotext.pc installed"; exit 1; }
# shellcheck disable=SC2046
c++ -std=c++20 $flags "$source/tests/install/consumer/main.cpp" -o "$work/consumer-static" \
  $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs --static kirotext)
out=$("$work/consumer-static")
[ "$out" = "$consumer_prints" ] || { echo "the pkg-config consumer (static) printed '$out'"; exit 1; }
test -x "$work/prefix/bin/kirotext" || { echo "the command is not installed"; exit 1; }
# The installed command builds an effect and reads it back.
"$work/prefix/bin/kirotext" make Fade "Hello" -o "$work/fade.swf" >/dev/null
[ "$(head -c 3 "$work/fade.swf")" = "CWS" ] || { echo "the installed command wrote no movie"; exit 1; }
"$work/prefix/bin/kirotext" inspect "$work/fade.swf" | grep -q "36 frames" ||
  { echo "the installed command does not read its movie back"; exit 1; }

# The shared library.
fail() { echo "FAIL: $*"; exit 1; }
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 4 ] || jobs=4
cmake -S "$source" -B "$work/shared" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DKIROTEXT_BUILD_TESTS=OFF -DKIROTEXT_BUILD_TOOL=OFF >/dev/null
cmake --build "$work/shared" -j "$jobs" >/dev/null
cmake --install "$work/shared" --prefix "$work/shared-prefix" >/dev/null
library=$(find "$work/shared-prefix" -name 'libkirotext.so.*.*' | head -n 1)
[ -n "$library" ] || fail "no versioned libkirotext.so installed"
soname=$(objdump -p "$library" | awk '/SONAME/ { print $2 }')
[[ "$soname" =~ ^libkirotext\.so\.[0-9]+$ ]] || fail "SONAME '$soname' carries no major version"
libdir=$(dirname "$library")
[ -e "$libdir/$soname" ] || fail "no $soname link beside $library"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
export LD_LIBRARY_PATH="$libdir"

# Every public header gives what it declares default visibility (the rest of
# the library is compiled hidden), or its API would be missing from the library.
for header in "$source"/include/kirotext/*.h; do
  grep -q '^#pragma GCC visibility push(default)' "$header" ||
    fail "$(basename "$header") does not export what it declares (#pragma GCC visibility push(default))"
done
# What it exports: the C interface, and the C++ names of the public headers.
nm -D --defined-only "$library" | awk '{ print $3 }' >"$work/symbols"
for f in kt_movie_new kt_movie_free kt_effect_count kt_effect_name kt_effect_id kt_request_init \
  kt_make kt_save kt_save_to_memory kt_free kt_last_error; do
  grep -qx "$f" "$work/symbols" || fail "$f is not exported"
done
grep -q '^_ZN8kirotext16TKiroTextManager10MakeEffect' "$work/symbols" ||
  fail "the C++ API (TKiroTextManager::MakeEffect) is not exported"
public_names=$(cat "$source"/include/kirotext/*.h | grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\b' | sort -u)
c++filt <"$work/symbols" >"$work/demangled"
while read -r symbol; do
  case "$symbol" in
  kt_*) continue ;;
  FT_* | Fc* | deflate* | inflate* | zlib* | compress* | adler32* | crc32*)
    fail "exports $symbol of a library it uses" ;;
  esac
  [[ "$symbol" == *kirotext::* ]] || fail "exports $symbol, outside the public API"
  # The class or function right after the namespace must be a public header's.
  name=$(sed -E 's/^(typeinfo name for|typeinfo for|vtable for) //; s/^[^(]*\bkirotext::([A-Za-z_0-9]+).*/\1/' <<<"$symbol")
  grep -qx -- "$name" <<<"$public_names" || fail "exports $symbol, which no public header declares"
done <"$work/demangled"

# A C99 program through pkg-config, and Python with nothing but ctypes: each
# makes a Fade and saves it to memory and to a file.
mkdir "$work/c" "$work/python"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Werror -pthread "$source/tests/capi/capi_test.c" -o "$work/capi_test" \
  $(pkg-config --cflags --libs kirotext)
[ "$("$work/capi_test" "$work/c")" = ok ] || fail "the C program"
[ "$(python3 "$source/tests/capi/capi_test.py" "$libdir/$soname" "$work/python")" = ok ] ||
  fail "the Python script"
node "$source/tests/capi/read-movies.mjs" "$work/c" "$work/python" || fail "swf-parser on their movies"

# The C++ host against the shared library, through pkg-config.
# shellcheck disable=SC2046
c++ -std=c++20 "$source/tests/install/consumer/main.cpp" -o "$work/consumer-shared" \
  $(pkg-config --cflags --libs kirotext)
out=$("$work/consumer-shared")
[ "$out" = "$consumer_prints" ] || fail "the consumer of the shared library printed '$out'"
ldd "$work/consumer-shared" | grep -q "$soname" || fail "the shared consumer is not linked to $soname"
# ... and with find_package.
cmake -S "$source/tests/install/consumer" -B "$work/build-shared" -G Ninja \
  -DCMAKE_PREFIX_PATH="$work/shared-prefix" >/dev/null
cmake --build "$work/build-shared" >/dev/null
out=$("$work/build-shared/consumer")
[ "$out" = "$consumer_prints" ] || fail "the find_package consumer of the shared library printed '$out'"
ldd "$work/build-shared/consumer" | grep -q "$soname" || fail "the find_package consumer is not linked to $soname"
echo "installed library works from find_package and pkg-config, static and shared, from C++, C and Python"
