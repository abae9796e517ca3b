#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz (clang, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each of them for SECONDS (default 30) on a copy of its seed corpus in a temporary folder,
# one after the other. Prints one line per target; exits non-zero when any target finds something.
#   fuzz/run.sh [SECONDS]
# A failing target's log and the input that failed are kept in the temporary folder, whose path is
# printed; nothing in the repository is written except build-fuzz.
set -euo pipefail

seconds=${1:-30}
case $seconds in
  ''|*[!0-9]*) echo "usage: fuzz/run.sh [SECONDS]" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
jobs=$(nproc 2>/dev/null || echo 1)
[ "$jobs" -gt 2 ] && jobs=2

targets=(fuzz_parse_real fuzz_parse_count fuzz_real_to_text fuzz_format_real fuzz_calc)

CXX=${FUZZ_CXX:-clang++} cmake -S "$root/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/vestrel-fuzz.XXXXXX")
failed=0
passed_targets=0
failed_targets=0

for target in "${targets[@]}"; do
  corpus="$work/corpus-$target"
  mkdir -p "$corpus"
  if [ -d "$root/fuzz/corpus/$target" ]; then
    cp "$root/fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  fi
  log="$work/log-$target.txt"
  rc=0
  (
    cd "$work"
    ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1} \
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1} \
      "$build/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 \
        -print_final_stats=1 -artifact_prefix="$work/$target-" "$corpus"
  ) >"$log" 2>&1 || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  execs=${execs:-?}
  if [ "$rc" -eq 0 ]; then
    printf '%-20s %12s executions  ok\n' "$target" "$execs"
    passed_targets=$((passed_targets + 1))
  else
    failed=1
    failed_targets=$((failed_targets + 1))
    artifact=$(ls "$work/$target-"* 2>/dev/null | head -n 1 || true)
    reason=$(grep -m1 -E 'property violated|ERROR: (AddressSanitizer|libFuzzer|UndefinedBehaviorSanitizer)|runtime error' "$log" || true)
    printf '%-20s %12s executions  FAILED (exit %s): %s\n' "$target" "$execs" "$rc" "${reason:-see log}"
    [ -n "$artifact" ] && printf '%-20s input: %s\n' "" "$artifact"
    printf '%-20s log:   %s\n' "" "$log"
    tail -n 30 "$log" | sed 's/^/    /'
  fi
done

echo "fuzz: $passed_targets passed, $failed_targets failed"
if [ "$failed" -eq 0 ]; then
  rm -rf "$work"
else
  echo "fuzz findings kept in $work"
fi
exit "$failed"
