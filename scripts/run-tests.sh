#!/usr/bin/env bash
# Starts the throwaway MariaDB, runs the test suite of build dir $1 against it (only
# the tests matching the ctest regex $2 when given), and stops the server whether the
# tests pass or fail.
#
# With --store-on-mysql first, the store database goes on a throwaway MySQL 9.7 server of
# its own (scripts/mysql-db.sh) while the ERP and photo databases stay on MariaDB, and
# the fault tests fail a sample of the store's statements (QUENDREL_FAULT_SAMPLE, default 40
# per test).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
store_on_mysql=false
if [ "${1:-}" = --store-on-mysql ]; then
  store_on_mysql=true
  shift
fi
build=${1:?build directory}
filter=${2:-}
export QUENDREL_DB_DIR=${QUENDREL_DB_DIR:-$root/$build/testdb}

stop_servers() {
  "$root/scripts/test-db.sh" stop
  if $store_on_mysql; then "$root/scripts/mysql-db.sh" stop; fi
}
trap stop_servers EXIT
"$root/scripts/test-db.sh" start || exit 1
eval "$("$root/scripts/test-db.sh" env)"
if $store_on_mysql; then
  "$root/scripts/mysql-db.sh" start || exit 1
  eval "$("$root/scripts/mysql-db.sh" env)"
  export QUENDREL_FAULT_SAMPLE=${QUENDREL_FAULT_SAMPLE:-40}
  echo "== the store on $("$root/scripts/mysql-db.sh" run mysql -N -e 'SELECT CONCAT("MySQL ", VERSION())'), the ERP on MariaDB"
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$root/$build" || exit 1
# Tests that measure something leave their figures here; ctest hides passing output.
rm -rf figures
ctest --output-on-failure ${filter:+-R "$filter"}
status=$?
cat figures/*.txt 2>/dev/null
exit $status
