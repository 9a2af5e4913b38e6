#!/usr/bin/env bash
# Checks that every C and C++ source of the repository (src, include, tools,
# tests, bench, fuzz) is formatted as .clang-format says; prints the places
# that differ and exits non-zero when there are any. Files not yet committed
# are checked too. `clang-format -i FILE` formats a file in place.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=()
for d in src include tools tests bench fuzz; do
  [ -d "$d" ] && dirs+=("$d")
done
list() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- "${dirs[@]}"
  else
    find "${dirs[@]}" -type f -print0
  fi
}
files=()
while IFS= read -r -d '' f; do
  case "$f" in
    *.h | *.hpp | *.c | *.cc | *.cpp) [ -f "$f" ] && files+=("$f") ;;
  esac
done < <(list)
[ ${#files[@]} -gt 0 ] || exit 0
clang-format --dry-run --Werror "${files[@]}"
