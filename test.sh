#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the suite, the same suite under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of every fuzz target. The
# database tests run against a throwaway PostgreSQL cluster that scripts/with-postgres.sh starts for
# each suite and stops at its end, also on failure.
# FUZZ_SECONDS sets the length of each fuzz run (default 30).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

echo "== test suite"
scripts/build.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESTREL_BUILD_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
scripts/with-postgres.sh ctest --test-dir build-test --output-on-failure -j"$(nproc)"

echo "== test suite under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DVESTREL_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# Qt and fontconfig keep caches for the life of the process; leaks are not what this run looks for.
# The Debian package is built and installed once, by the suite above.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  scripts/with-postgres.sh ctest --test-dir build-asan --output-on-failure -j"$(nproc)" -LE package

if [ -x fuzz/run.sh ]; then
  echo "== fuzz targets, ${FUZZ_SECONDS:-30} s each"
  fuzz/run.sh "${FUZZ_SECONDS:-30}"
fi
