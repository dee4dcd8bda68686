#!/usr/bin/env bash
# Throwaway MariaDB server for tests and the demo: its own data directory, a unix
# socket and a 127.0.0.1 port, no system service involved.
#
#   scripts/test-db.sh start   start it (does nothing when it already answers)
#   scripts/test-db.sh stop    stop it and remove its data directory
#   scripts/test-db.sh env     print the export lines the tests read
#
# QUENDREL_DB_DIR (default build/testdb) and QUENDREL_DB_PORT (default 23061)
# choose the instance, so that several can run side by side. The default ports lie below
# Linux's range of ephemeral ports (32768 and up): the tests open thousands of client
# connections, and a server restarted on a port one of them holds could not bind it. The server also offers
# TLS, with a certificate signed by a self-signed CA: QUENDREL_DB_DIR/tls/ca.pem.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/server-common.sh
. "$root/scripts/server-common.sh"
dir=${QUENDREL_DB_DIR:-$root/build/testdb}
port=${QUENDREL_DB_PORT:-23061}
data=$dir/data
sock=$dir/mysqld.sock
pidfile=$dir/mysqld.pid
logfile=$dir/mysqld.log
tls=$dir/tls

ping_server() {
  mariadb-admin --no-defaults -S "$sock" -uroot --connect-timeout=2 ping >/dev/null 2>&1
}

print_env() {
  cat <<ENV
export QUENDREL_TEST_HOST=127.0.0.1
export QUENDREL_TEST_PORT=$port
export QUENDREL_TEST_USER=root
export QUENDREL_TEST_PASSWORD=
export QUENDREL_TEST_SOCKET=$sock
export QUENDREL_TEST_DB_DIR=$dir
ENV
}

start() {
  if ping_server; then
    return 0
  fi
  mkdir -p "$dir"
  "$root/scripts/test-certs.sh" "$tls" || {
    echo "openssl could not make the test certificates in $tls" >&2
    exit 1
  }
  if [ ! -d "$data/mysql" ]; then
    rm -rf "$data"
    mariadb-install-db --no-defaults --datadir="$data" --user=root \
      --auth-root-authentication-method=normal >"$dir/install.log" 2>&1 || {
      echo "mariadb-install-db failed; see $dir/install.log" >&2
      exit 1
    }
  fi
  mariadbd --no-defaults --datadir="$data" --socket="$sock" --port="$port" \
    --bind-address=127.0.0.1 --user=root --skip-log-bin --pid-file="$pidfile" \
    --log-error="$logfile" --max-connections=500 \
    --ssl-ca="$tls/ca.pem" --ssl-cert="$tls/server-cert.pem" --ssl-key="$tls/server-key.pem" \
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci &
  wait_for_server || {
    echo "MariaDB did not come up on port $port; see $logfile" >&2
    exit 1
  }
  # Tests connect over TCP as root with no password.
  mariadb --no-defaults -S "$sock" -uroot -e \
    "CREATE USER IF NOT EXISTS 'root'@'127.0.0.1' IDENTIFIED BY '';
     GRANT ALL ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;"
}

stop() {
  stop_process "$pidfile"
  rm -rf "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) print_env ;;
  *) echo "usage: $0 start|stop|env" >&2; exit 2 ;;
esac
