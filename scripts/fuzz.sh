#!/usr/bin/env bash
# Runs the libFuzzer targets of fuzz/ (built with the fuzz preset: clang, ASan, UBSan).
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS] [libFuzzer options...]
#
# TARGET is a name such as unit_config (see fuzz/CMakeLists.txt), or all (the default);
# SECONDS per target, 10 by default. Further options go to libFuzzer as they are, for
# example -runs=10000000 to stop after that many executions.
# Each target starts from its seed corpus fuzz/corpus/<target> and keeps the inputs it
# finds in build/fuzz/corpus/<target>; an input that crashes is written to
# build/fuzz/crashes/<target>/ and the script fails. Full logs: build/fuzz/logs/.
# One process per target, one target at a time.
set -euo pipefail
cd "$(dirname "$0")/.."

which=${1:-all}
seconds=${2:-10}
shift $(($# < 2 ? $# : 2))

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

bin=build/fuzz/fuzz
if [ "$which" = all ]; then
  targets=()
  for f in "$bin"/fuzz_*; do
    [ -f "$f" ] && [ -x "$f" ] && targets+=("${f##*/fuzz_}")
  done
else
  targets=("$which")
fi

# A smaller quarantine keeps the resident memory and page faults down on long runs;
# use-after-free within the last 32 MB of frees is still caught.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=32:malloc_context_size=10}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/fuzz/lsan.supp}
export QT_QPA_PLATFORM=offscreen

failed=()
for t in "${targets[@]}"; do
  exe=$bin/fuzz_$t
  if [ ! -x "$exe" ]; then
    echo "fuzz: no target $t" >&2
    exit 2
  fi
  corpus=build/fuzz/corpus/$t
  crashes=build/fuzz/crashes/$t
  log=build/fuzz/logs/$t.log
  mkdir -p "$corpus" "$crashes" "$(dirname "$log")"
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1
           -artifact_prefix="$crashes/")
  dict=fuzz/dict/$t.dict
  [ -f "$dict" ] && options+=(-dict="$dict")
  status=0
  "$exe" "${options[@]}" "$@" "$corpus" "fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    echo "fuzz: $t FAILED after ${runs:-?} executions (log $log, inputs in $crashes/)"
    grep -E 'ERROR|broken|runtime error|SUMMARY' "$log" | head -5 || true
  else
    echo "fuzz: $t ok, ${runs:-?} executions"
  fi
done

if ((${#failed[@]})); then
  echo "fuzz: failures in ${failed[*]}" >&2
  exit 1
fi
