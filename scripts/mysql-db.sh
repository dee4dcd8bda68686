#!/usr/bin/env bash
# Throwaway MySQL server for the tests that put the store on MySQL: Debian's MySQL 9.7
# (package mysql-server-core of the unstable suite), run at its defaults except for the
# paths, the port and the test TLS certificate. Its binaries need unstable's C library, so
# they run in a minimal unstable tree of their own, entered with chroot.
#
#   scripts/mysql-db.sh start   make the tree when missing, start the server
#   scripts/mysql-db.sh stop    stop it and remove its data directory
#   scripts/mysql-db.sh env     print the export lines the tests read
#   scripts/mysql-db.sh run mysql|mysqldump [arguments]
#                               run the tree's client as root over the server's socket
#
# QUENDREL_MYSQL_TREE (default build/mysql-tree) is the tree: about 650 MB and 35 s to
# make, kept between runs. QUENDREL_MYSQL_PORT (default 23071) chooses the instance; its
# files live in the tree under /srv/<port>. The store user is made as a hosting panel
# makes one, with a plain CREATE USER ... IDENTIFIED BY, so it signs in with
# caching_sha2_password.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=scripts/server-common.sh
. "$root/scripts/server-common.sh"
tree=${QUENDREL_MYSQL_TREE:-$root/build/mysql-tree}
port=${QUENDREL_MYSQL_PORT:-23071}
inside=/srv/$port            # the instance's directory as the server sees it
dir=$tree$inside             # the same from outside
user=quendrel
password='Loja-9.7-senha'

# The tree's client program $1, as root over the socket, with the remaining arguments.
client() {
  local program=$1
  shift
  chroot "$tree" "$program" --no-defaults -S "$inside/mysqld.sock" -uroot "$@"
}
admin() { client mysql "$@"; }

ping_server() {
  [ -S "$dir/mysqld.sock" ] && admin --connect-timeout=2 -e 'SELECT 1' >/dev/null 2>&1
}

print_env() {
  cat <<ENV
export QUENDREL_STORE_SERVER=mysql
export QUENDREL_STORE_HOST=127.0.0.1
export QUENDREL_STORE_PORT=$port
export QUENDREL_STORE_USER=$user
export QUENDREL_STORE_PASSWORD=$password
export QUENDREL_STORE_DB_DIR=$dir
ENV
}

# The archive apt already uses here: the only one this machine may reach.
debian_mirror() {
  sed -n 's/^URIs: *\(http[^ ]*\/debian\)$/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
    head -n 1 | grep . ||
    sed -n 's/^deb \(http[^ ]*\/debian\) .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -n 1
}

make_tree() {
  [ -x "$tree/usr/sbin/mysqld" ] && return 0
  local mirror partial=$tree.partial
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || { echo "no Debian archive found in apt's sources" >&2; exit 1; }
  rm -rf "$partial"
  mkdir -p "$(dirname "$tree")"
  echo "making the MySQL tree in $tree from $mirror (about 35 s)" >&2
  debootstrap --variant=minbase --include=mysql-server-core,mysql-client sid "$partial" \
    "$mirror" >"$tree.log" 2>&1 || {
    echo "debootstrap failed; see $tree.log" >&2
    exit 1
  }
  mv "$partial" "$tree"
}

start() {
  if ping_server; then
    return 0
  fi
  make_tree
  mountpoint -q "$tree/proc" || mount -t proc proc "$tree/proc"
  mkdir -p "$dir"
  "$root/scripts/test-certs.sh" "$dir/tls"
  if [ ! -d "$dir/data/mysql" ]; then
    rm -rf "$dir/data"
    chroot "$tree" mysqld --no-defaults --initialize-insecure --datadir="$inside/data" \
      --user=root >"$dir/install.log" 2>&1 || {
      echo "mysqld --initialize-insecure failed; see $dir/install.log" >&2
      exit 1
    }
  fi
  chroot "$tree" mysqld --no-defaults --datadir="$inside/data" --socket="$inside/mysqld.sock" \
    --port="$port" --bind-address=127.0.0.1 --user=root --skip-log-bin --mysqlx=OFF \
    --secure-file-priv="" --innodb-buffer-pool-size=128M --max-connections=500 \
    --pid-file="$inside/mysqld.pid" --log-error="$inside/mysqld.log" \
    --ssl-ca="$inside/tls/ca.pem" --ssl-cert="$inside/tls/server-cert.pem" \
    --ssl-key="$inside/tls/server-key.pem" &
  wait_for_server || {
    echo "MySQL did not come up on port $port; see $dir/mysqld.log" >&2
    exit 1
  }
  admin -e "CREATE USER IF NOT EXISTS '$user'@'%' IDENTIFIED BY '$password';
            GRANT ALL ON *.* TO '$user'@'%' WITH GRANT OPTION;"
}

stop() {
  stop_process "$dir/mysqld.pid"
  rm -rf "$dir"
  # The last instance out unmounts the tree's /proc.
  if [ -z "$(ls -A "$tree/srv" 2>/dev/null)" ] && mountpoint -q "$tree/proc"; then
    umount "$tree/proc"
  fi
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) print_env ;;
  run)
    case "${2:-}" in
      mysql | mysqldump) shift && client "$@" ;;
      *) echo "usage: $0 run mysql|mysqldump [arguments]" >&2; exit 2 ;;
    esac
    ;;
  *) echo "usage: $0 start|stop|env|run" >&2; exit 2 ;;
esac
