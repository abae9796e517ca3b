#!/usr/bin/env bash
# Builds the benchmarks in Release (folder build-bench) and runs them all with repetitions, then
# prints the medians. Run it on a quiet machine: other work running beside it shows in the figures.
#
#   bench/run.sh                 every benchmark
#   REPS=20 STARTUP_REPS=60 bench/run.sh
#
# REPS: repetitions of the calculation and window benchmarks (default 10); STARTUP_REPS: processes
# started per mode for the start-up comparison (default 40). The full output of each benchmark is
# kept in build-bench/bench-results/ (console text and JSON).
set -euo pipefail
cd "$(dirname "$0")/.."

reps=${REPS:-10}
startup_reps=${STARTUP_REPS:-40}
build=build-bench
results=$build/bench-results

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVESTREL_BUILD_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target bench_calc bench_window startup_probe bench_startup bench_records bench_cli bench_station bench_uncertainty
mkdir -p "$results"

run() {
  local name=$1; shift
  echo "== $name"
  "$build/bench/$name" --benchmark_report_aggregates_only=true \
    --benchmark_out="$results/$name.json" --benchmark_out_format=json "$@" 2>&1 |
    { grep -v -e 'propagateSizeHints' -e 'XDG_RUNTIME_DIR' || true; } | tee "$results/$name.txt"
}

run bench_calc --benchmark_repetitions="$reps" --benchmark_min_time=0.2
run bench_window --benchmark_repetitions="$reps"
run bench_startup --benchmark_repetitions="$startup_reps" --benchmark_enable_random_interleaving=true
# The records on a million records: on SQLite, and on PostgreSQL on the benchmarks' own server,
# whose data (like the SQLite file) stay in build-bench/bench-data between runs.
bench/with-bench-postgres.sh bash -c "$(declare -f run); build=$build results=$results; run bench_records"
# The batch keeping records needs a PostgreSQL server: a throwaway one for this benchmark.
scripts/with-postgres.sh bash -c "$(declare -f run); build=$build results=$results; run bench_cli --benchmark_repetitions=3"
run bench_station
run bench_uncertainty --benchmark_repetitions="$reps"

echo
echo "== medians (budgets: a verification run under 1 ms; start-up within 1.25 times the bare window; on a million records the records page's first screen, oldest first and a serial filter of 3+ characters under 100 ms, the export of 100,000 records under 3 s, a save under 50 ms; batch at 20,000 rows/s or more, and with --save 15,000 rows/s on SQLite, 8,000 on PostgreSQL; a station session of 20 thermometers under 10 s, its memory flat over ten simulated hours)"
grep -h -e '_median' "$results"/bench_calc.txt "$results"/bench_window.txt "$results"/bench_startup.txt "$results"/bench_records.txt "$results"/bench_uncertainty.txt
sed -n '/^Start-up to the first painted window/,$p' "$results/bench_startup.txt"
