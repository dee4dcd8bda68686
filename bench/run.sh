#!/usr/bin/env bash
# Runs the benchmark of build dir $1 against a throwaway MariaDB server of its own
# ($1/benchdb, port 23063 unless QUENDREL_DB_DIR / QUENDREL_DB_PORT say otherwise), writes
# the table to $1/bench-results.txt and stops the server however the run ends. Extra
# arguments go to quendrel_bench.
#
# The server's main thread and the benchmark run at a raised priority (BENCH_NICE, default
# -10) when the user may do that, so that other work on the machine disturbs the timings
# less; otherwise they run at the normal one.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?build directory}
shift
export QUENDREL_DB_DIR=${QUENDREL_DB_DIR:-$root/$build/benchdb}
export QUENDREL_DB_PORT=${QUENDREL_DB_PORT:-23063}
nice_level=${BENCH_NICE:--10}

"$root/scripts/test-db.sh" start || exit 1
trap '"$root/scripts/test-db.sh" stop' EXIT
eval "$("$root/scripts/test-db.sh" env)"
if [ -f "$QUENDREL_DB_DIR/mysqld.pid" ]; then
  renice -n "$nice_level" -p "$(cat "$QUENDREL_DB_DIR/mysqld.pid")" >/dev/null 2>&1 || true
fi
runner=()
if nice -n "$nice_level" true 2>/dev/null; then runner=(nice -n "$nice_level"); fi
"${runner[@]}" "$root/$build/quendrel_bench" --out "$root/$build/bench-results.txt" "$@"
