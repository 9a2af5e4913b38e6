#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them all at once, each for
# SECONDS (default 60) with JOBS parallel processes (default 1), starting from
# the inputs kept in fuzz/corpus/<target>. New inputs go to
# build/fuzz/corpus/<target>, findings (crash-*, timeout-*, oom-*, leak-*; inputs
# slower than 10 s as slow-unit-*, noted only) to
# build/fuzz/findings/<target>, logs to build/fuzz/logs. Prints the executions
# of each target; exits non-zero when a target found something. A finding is
# kept by copying it into fuzz/corpus/<target>: the tests then run it.
#
#     scripts/fuzz.sh 60 1 fresh # 60 s per target from the kept inputs alone,
#                                # as the test command runs it
#     scripts/fuzz.sh 600 4      # 10 minutes, 4 processes per target, going on
#                                # from the inputs earlier runs found
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=${2:-1}
fresh=${3:-}
root=$PWD
CXX=${CXX:-clang++} cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIROTEXT_BUILD_TESTS=OFF -DKIROTEXT_BUILD_TOOL=OFF -DKIROTEXT_BUILD_FUZZERS=ON >/dev/null
cmake --build build/fuzz --target kirotext_fuzz_reader kirotext_fuzz_builder

targets=(reader builder)
pids=()
for t in "${targets[@]}"; do
  # A fresh run starts from the kept inputs only, so it takes as long as asked.
  [ "$fresh" = fresh ] && rm -rf "build/fuzz/corpus/$t"
  mkdir -p "build/fuzz/corpus/$t" "build/fuzz/findings/$t" "build/fuzz/logs/$t"
  rm -f "build/fuzz/logs/$t"/*.log
  (
    cd "build/fuzz/logs/$t"
    exec "$root/build/fuzz/fuzz/kirotext_fuzz_$t" -max_total_time="$seconds" -timeout=60 \
      -rss_limit_mb=2048 -print_final_stats=1 -jobs="$jobs" -workers="$jobs" \
      -artifact_prefix="$root/build/fuzz/findings/$t/" \
      "$root/build/fuzz/corpus/$t" "$root/fuzz/corpus/$t"
  ) >"build/fuzz/logs/$t/main.log" 2>&1 &
  pids+=($!)
done
for pid in "${pids[@]}"; do
  wait "$pid" || true
done

status=0
for t in "${targets[@]}"; do
  # Each process writes its own fuzz-N.log (main.log repeats their last lines).
  runs=$(cat "build/fuzz/logs/$t"/fuzz-*.log 2>/dev/null |
    sed -n 's/^stat::number_of_executed_units: *//p' | awk '{ n += $1 } END { print n + 0 }')
  # Inputs slower than 10 s (slow-unit-*) are noted, not failures: the largest
  # movies a request may ask for take some seconds. A crash, a leak, a timeout
  # (60 s) or running out of memory is a finding.
  findings=$(find "build/fuzz/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o \
    -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  slow=$(find "build/fuzz/findings/$t" -type f -name 'slow-unit-*' | wc -l)
  echo "fuzz $t: $runs executions in ${seconds} s x $jobs, $findings findings, $slow slow inputs"
  if [ "$findings" -gt 0 ]; then
    status=1
    find "build/fuzz/findings/$t" -type f ! -name 'slow-unit-*'
    grep -h -A20 "^==[0-9]*==ERROR\|finding:\|deadly signal\|Timeout\|out-of-memory" \
      "build/fuzz/logs/$t"/*.log | head -60
  fi
done
exit $status
