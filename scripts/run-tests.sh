#!/usr/bin/env bash
# Starts the throwaway MariaDB, runs the test suite of build dir $1 against it (only
# the tests matching the ctest regex $2 when given), and stops the server whether the
# tests pass or fail.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build directory}
filter=${2:-}
export QUENDREL_DB_DIR=${QUENDREL_DB_DIR:-$root/$build/testdb}

"$root/scripts/test-db.sh" start || exit 1
trap '"$root/scripts/test-db.sh" stop' EXIT
eval "$("$root/scripts/test-db.sh" env)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$root/$build" || exit 1
# Tests that measure something leave their figures here; ctest hides passing output.
rm -rf figures
ctest --output-on-failure ${filter:+-R "$filter"}
status=$?
cat figures/*.txt 2>/dev/null
exit $status
