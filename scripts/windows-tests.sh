#!/usr/bin/env bash
# The Windows build under wine, against a throwaway MariaDB of its own over TCP:
#   1. the cross-built test program (text, INI, loop and timer, db layer, stages);
#   2. one cycle of quendrel.exe /ONCE on the reference scenario: the three databases must
#      end exactly as the Linux binary leaves them from the same start; once with all three
#      on MariaDB, once with the store on a throwaway MySQL (scripts/mysql-db.sh), whose
#      users sign in with caching_sha2_password;
#   3. the service's life under wine's service control manager: install (the registration
#      read back), start (a cycle runs), stop ("PAROU SERVICO"), uninstall; a start that
#      fails, with the event log entry of a configuration error;
#   4. the installer (make msi): a silent install with the connection keys as properties,
#      the registration, event sources, recovery actions and MONITOR.INI's readers checked,
#      a cycle, a stop, an upgrade to a newer build that keeps the edited MONITOR.INI, an
#      uninstall that removes the service and keeps MONITOR.INI.
#
#   scripts/windows-tests.sh <windows build dir> <linux quendrel binary>
#
# wine runs headless with a prefix of its own under the build dir, created afresh: the
# service is registered for automatic start, and a prefix left with it registered would
# start it again at its next boot.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?windows build directory}" && pwd)
linux_exe=$(realpath "${2:?linux quendrel binary}")
export QUENDREL_DB_DIR=${QUENDREL_DB_DIR:-$build/testdb}
# A MySQL instance of its own, beside the others the tests may have running.
export QUENDREL_MYSQL_PORT=${QUENDREL_MYSQL_PORT:-23072}
export WINEPREFIX=$build/wineprefix WINEDEBUG=-all DISPLAY=
work=$build/wine-tests
failures=0

"$root/scripts/test-db.sh" start || exit 1
eval "$("$root/scripts/test-db.sh" env)"

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

sql() { mariadb --no-defaults -S "$QUENDREL_TEST_SOCKET" -uroot -N -B "$@"; }

# The store's server is $1 in the functions below: mariadb, the throwaway MariaDB that
# holds the other two databases, or mysql, the throwaway MySQL (started when first asked).
mysql_started=
start_mysql() {
  [ -n "$mysql_started" ] && return 0
  mysql_started=1
  # Its server is not to hold the wine session's keeper open.
  "$root/scripts/mysql-db.sh" start 9>&- || return 1
  # Not exported: nothing but the store's keys in MONITOR.INI is to point at it.
  eval "$("$root/scripts/mysql-db.sh" env | sed 's/^export //')"
}

# The client of server $1 as root, rows bare; the remaining arguments are the client's.
sql_on() {
  local server=$1
  shift
  case $server in
    mariadb) sql "$@" ;;
    mysql) "$root/scripts/mysql-db.sh" run mysql -N -B "$@" ;;
  esac
}

# The rows of database $2 of server $1 as INSERT statements, one per line.
dump_on() {
  local options=(--compact --no-create-info --skip-extended-insert --order-by-primary "$2")
  case $1 in
    mariadb) mariadb-dump --no-defaults -S "$QUENDREL_TEST_SOCKET" -uroot "${options[@]}" ;;
    # Rows only: no statement about the server's GTIDs.
    mysql) "$root/scripts/mysql-db.sh" run mysqldump --set-gtid-purged=OFF "${options[@]}" ;;
  esac
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.5
  done
}

# The three test databases, fresh, with the reference scenario; the store on server $1,
# and not on MariaDB when it is elsewhere (a cycle that reached for it there would fail).
load_scenario() {
  local store=$1 db prefix server file
  [ "$store" = mariadb ] || sql -e 'DROP DATABASE IF EXISTS `quendrel_loja`'
  for db in quendrel_erp:erp_ quendrel_loja:store_ fotos:fotos; do
    prefix=${db#*:} db=${db%%:*} server=mariadb
    [ "$db" = quendrel_loja ] && server=$store
    # The character set only: each server keeps its own default collation for it.
    sql_on "$server" -e "DROP DATABASE IF EXISTS \`$db\`;
                         CREATE DATABASE \`$db\` CHARACTER SET utf8mb4"
    for file in "$root"/tests/sql/"$prefix"*.sql; do sql_on "$server" "$db" <"$file"; done
  done
  sql quendrel_erp <"$root/tests/data/scenario_erp.sql"
  sql fotos <"$root/tests/data/scenario_fotos.sql"
  sql_on "$store" quendrel_loja <"$root/tests/data/scenario_store.sql"
  # MySQL's sign-in cache emptied, as a restart leaves it: the run's first sign-in then
  # takes caching_sha2_password's full exchange (over plain TCP, the password encrypted
  # with the server's RSA key).
  [ "$store" = mariadb ] || sql_on "$store" -e 'FLUSH PRIVILEGES'
}

# The store user signed in once over TLS, which puts it in MySQL's sign-in cache: the next
# sign-in over plain TCP takes caching_sha2_password's short exchange, with no RSA key.
fill_sign_in_cache() {
  sql_on mysql --protocol=TCP --ssl-mode=REQUIRED -h "$QUENDREL_STORE_HOST" \
    -P "$QUENDREL_STORE_PORT" -u "$QUENDREL_STORE_USER" -p"$QUENDREL_STORE_PASSWORD" \
    -e 'SELECT 1' >/dev/null 2>"$work/sign-in.err" ||
    fail "the store user cannot sign in to MySQL: $(cat "$work/sign-in.err")"
}

# MONITOR.INI in directory $2 pointing at the test databases, the store on server $1; $3
# holds extra lines, which come first and so win.
write_ini() {
  local store=$1 dir=$2
  mkdir -p "$dir"
  {
    printf '[VELMORA]\n%b' "${3:-}"
    if [ "$store" = mysql ]; then
      printf 'HOST=%s\nPORTA=%s\nUSUARIO=%s\nSENHA=%s\n' "$QUENDREL_STORE_HOST" \
        "$QUENDREL_STORE_PORT" "$QUENDREL_STORE_USER" "$QUENDREL_STORE_PASSWORD"
    else
      printf 'HOST=%s\nPORTA=%s\nUSUARIO=%s\nSENHA=%s\n' "$QUENDREL_TEST_HOST" \
        "$QUENDREL_TEST_PORT" "$QUENDREL_TEST_USER" "$QUENDREL_TEST_PASSWORD"
    fi
    printf 'HOST_I=%s\nPORTA_I=%s\nUSUARIO_I=%s\nSENHA_I=%s\n' "$QUENDREL_TEST_HOST" \
      "$QUENDREL_TEST_PORT" "$QUENDREL_TEST_USER" "$QUENDREL_TEST_PASSWORD"
    printf 'BANCO=quendrel_loja\nBANCO_I=quendrel_erp\nEMPRESA=1\nUSUARIO_IMPORTACAO=7\n'
    printf 'SETOR=2\nTIPOMOVIMENTO=3\nHISTORICO=4\nTABELACUSTO=0\nTABELA=1\n'
    printf 'HORAINICIAL=18:00:00\nHORAFINAL=23:30\n'
  } >"$dir/MONITOR.INI"
}

# Every row of the three databases, the store on server $1, one per line, with the
# moments of the run (today's date, the event log's time of day) masked.
dump_databases() {
  local store=$1 today db
  today=$(date +%F)
  for db in quendrel_erp fotos quendrel_loja; do
    echo "-- $db"
    if [ "$db" = quendrel_loja ]; then dump_on "$store" "$db"; else dump_on mariadb "$db"; fi
  done | sed -E -e "s/'$today( [0-9:.]+)?'/'<now>'/g" \
    -e "/^INSERT INTO \`log_monitor\`/ s/'[0-9]{2}:[0-9]{2}:[0-9]{2}'/'<time>'/g"
}

log_rows() { sql quendrel_erp -e "select descricao from log_monitor order by codigo"; }

# Runs a Windows program under wine, its Windows line ends made Unix ones.
win() {
  local status
  timeout 120 wine "$@" >"$work/win.out" 2>"$work/win.err"
  status=$?
  tr -d '\r' <"$work/win.err" >&2
  tr -d '\r' <"$work/win.out"
  return $status
}

# Runs the exe $1 with the remaining arguments; output in $work/out and $work/err.
run_exe() { win "$@" >"$work/out" 2>"$work/err"; }

service_state() { win sc query cadQuendrel 2>/dev/null | sed -n 's/.*STATE *: *[0-9]* *//p'; }
service_exit_codes() {
  win sc query cadQuendrel | sed -n 's/.*\(WIN32_EXIT_CODE\|SERVICE_EXIT_CODE\) *: *\([0-9]*\).*/\2/p' |
    tr '\n' ' '
}
service_is() { [ "$(service_state)" = "$1" ]; }
registration() { win reg query 'HKLM\System\CurrentControlSet\Services\cadQuendrel' 2>/dev/null; }
event_source() {
  win reg query "HKLM\\System\\CurrentControlSet\\Services\\EventLog\\Application\\$1" 2>/dev/null
}

# The service's identity as registered, ImagePath as the registry shows it ($1), registered
# by $2; the listing is kept in $work/registration.txt.
check_registration() {
  local image_path=$1 by=$2 expected
  registration >"$work/registration.txt"
  expected=$(
    cat <<EOF
    DisplayName    REG_SZ    ZOLVERIN - Quendrel
    ErrorControl    REG_DWORD    0x1
    Group    REG_SZ    ZOLVERIN
    ImagePath    REG_SZ    $image_path
    ObjectName    REG_SZ    LocalSystem
    Start    REG_DWORD    0x2
    Type    REG_DWORD    0x10
EOF
  )
  if [ "$(grep -v -e PreshutdownTimeout -e '^HKEY' -e '^$' "$work/registration.txt")" = "$expected" ]; then
    pass "$by registered the service: own process, automatic start, normal error control, LocalSystem, group ZOLVERIN, ImagePath $image_path"
  else
    cat "$work/registration.txt"
    fail "$by: the registration is not the service's identity"
  fi
}

# Both event sources of the program registered by $2, their message file the executable at
# Windows path $1.
check_event_sources() {
  local file=$1 by=$2 expected source
  expected=$(
    cat <<EOF
    EventMessageFile    REG_EXPAND_SZ    $file
    TypesSupported    REG_DWORD    0x7
EOF
  )
  for source in cadQuendrel quendrel.exe; do
    if [ "$(event_source $source | grep -v -e '^HKEY' -e '^$')" = "$expected" ]; then
      pass "$by: event source $source, its message file the executable"
    else
      event_source $source
      fail "$by did not register event source $source with the executable's message table"
    fi
  done
}

# A wine session that lasts for all of the tests: the service control manager lives as
# long as some program of the session runs. Programs that the manager starts write their
# event log entries (wine's "eventlog" debug channel) to $work/eventlog.txt, and the
# manager itself what it leaves undone ("service" fixmes: wine keeps no recovery actions).
rm -rf "$WINEPREFIX" "$work"
mkdir -p "$work"
# The prefix first, alone, and wine's server settled: the session below then starts the
# service control manager itself, with its debug output.
timeout 300 wine wineboot --init >"$work/wineboot.txt" 2>&1
timeout 120 wineserver -w
mkfifo "$work/keeper"
WINEDEBUG=-all,err+eventlog,fixme+service wine cmd <"$work/keeper" >"$work/eventlog.txt" 2>&1 &
exec 9>"$work/keeper"
cleanup() {
  exec 9>&-
  timeout 60 wineserver -k 2>/dev/null
  "$root/scripts/test-db.sh" stop
  [ -z "$mysql_started" ] || "$root/scripts/mysql-db.sh" stop
}
trap cleanup EXIT
# No other wine program before the session's own is up: the first program of a session
# starts the service control manager, and the manager's programs write where it writes.
printf 'echo ready>"Z:%s\\ready"\r\n' "${work//\//\\}" >&9
wait_for 180 test -f "$work/ready" || {
  echo "the wine session did not start" >&2
  exit 1
}
wait_for 180 wine reg query 'HKLM\System\CurrentControlSet\Services\EventLog' >/dev/null 2>&1 ||
  {
    echo "wine did not come up" >&2
    exit 1
  }

echo "== test program under wine"
if timeout 900 wine "$build/quendrel_tests.exe" >"$work/unit.txt" 2>&1; then
  pass "$(grep -E '^\[  PASSED  \]' "$work/unit.txt")"
else
  cat "$work/unit.txt"
  fail "quendrel_tests.exe"
fi

# One cycle of the Linux binary and one of quendrel.exe from the same start, the store on
# server $1; $2, when given, names the servers in front of the messages.
compare_cycle() {
  local store=$1 label=${2:+$2: } dir=$work/cycle-$1
  write_ini "$store" "$dir"
  load_scenario "$store"
  "$linux_exe" /ONCE /CONFIG "$dir/MONITOR.INI" >"$work/linux-once-$store.txt" 2>&1 ||
    fail "${label}Linux /ONCE exited $?: $(cat "$work/linux-once-$store.txt")"
  dump_databases "$store" >"$work/linux-$store.dump"
  load_scenario "$store"
  # The full exchange is the Linux run's alone: wine 8's BCryptEncrypt has no OAEP padding
  # ("fixme:bcrypt:BCryptEncrypt flags 0x4 not implemented"), so the RSA step that Windows
  # itself does fails under wine.
  [ "$store" = mariadb ] || fill_sign_in_cache
  # wine reports each DLL the program loads or fails to find: the client library's sign-in
  # plugins are all linked in, so a DLL of its own looked for anywhere is a plugin left out.
  WINEDEBUG=-all,warn+module,+loaddll run_exe "$build/quendrel.exe" /ONCE \
    /CONFIG "$(winepath -w "$dir/MONITOR.INI")" ||
    fail "${label}quendrel.exe /ONCE exited $?: $(cat "$work/err")"
  local foreign
  foreign=$(grep -E 'Failed to load module L"[^"]*\.dll"|Loaded L"[^"]*" at [0-9A-Fa-f]+: native' \
    "$work/err" | grep -v -F 'quendrel.exe"')
  [ -z "$foreign" ] || fail "${label}quendrel.exe looked for DLLs of its own: $foreign"
  dump_databases "$store" >"$work/windows-$store.dump"
  grep -q "LOG CLIENTE" "$work/windows-$store.dump" &&
    grep -q "PAROU SERVICO" "$work/windows-$store.dump" ||
    fail "${label}the Windows cycle left no trace"
  # The store's order 500 brought into the ERP.
  [ "$(sql quendrel_erp -e "select count(*) from pedido where id_integracao = 500")" = 1 ] ||
    fail "${label}the Windows cycle imported no store order"
  if diff -u "$work/linux-$store.dump" "$work/windows-$store.dump" >"$work/cycle-$store.diff"; then
    pass "${label}the three databases are equal ($(wc -l <"$work/windows-$store.dump") rows)"
  else
    cat "$work/cycle-$store.diff"
    fail "${label}the databases differ after the cycle"
  fi
}

echo "== one cycle: Linux binary and quendrel.exe from the same start"
compare_cycle mariadb
if start_mysql; then
  compare_cycle mysql "store on MySQL $(sql_on mysql -e 'select version()')"
else
  fail "the throwaway MySQL did not start"
fi

echo "== the service under wine's service control manager"
service_dir="$work/Program Files/Quendrel"  # a blank: the registered path must be quoted
mkdir -p "$service_dir"
cp "$build/quendrel.exe" "$service_dir/"
exe=$service_dir/quendrel.exe
write_ini mariadb "$service_dir" 'TEMPOFORCADEVENDA=1000\n'
load_scenario mariadb

run_exe "$exe" /INSTALL /SILENT && [ ! -s "$work/out" ] && [ ! -s "$work/err" ] ||
  fail "/INSTALL /SILENT: $(cat "$work/out" "$work/err")"
check_registration "\"$(winepath -w "$exe")\"" "/INSTALL"

check_event_sources "$(winepath -w "$exe")" "/INSTALL"

run_exe "$exe" /INSTALL
if [ $? -eq 1 ] && grep -q '^Service "ZOLVERIN - Quendrel" failed to install with error: ".*"$' \
  "$work/err" && registration | cmp -s - "$work/registration.txt"; then
  pass "a second /INSTALL fails and changes nothing: $(cat "$work/err")"
else
  fail "a second /INSTALL: $(cat "$work/out" "$work/err")"
fi

wine sc start cadQuendrel >/dev/null
cycle_ran() {
  [ "$(sql quendrel_erp -e "select count(*) from pedido where id_integracao = 500")" = 1 ] &&
    log_rows | grep -q '^LOG CLIENTE'
}
if wait_for 90 cycle_ran && service_is RUNNING; then
  pass "started: a cycle ran ($(log_rows | tr '\n' '|'))"
else
  fail "no cycle after the start; state $(service_state), rows: $(log_rows | tr '\n' '|')"
fi

wine sc stop cadQuendrel >/dev/null
if wait_for 90 service_is STOPPED && [ "$(log_rows | tail -n1)" = "PAROU SERVICO" ] &&
  [ "$(service_exit_codes)" = "0 0 " ]; then
  pass "stopped, with \"PAROU SERVICO\" last"
else
  fail "stop: state $(service_state), exit codes $(service_exit_codes), rows: $(log_rows | tr '\n' '|')"
fi

# A start that fails leaves the service stopped with the reason as its exit code.
start_fails() {
  local label=$1 ini_extra=$2 exit_codes=$3 rows=$4 event=$5
  write_ini mariadb "$service_dir" "$ini_extra"
  sql quendrel_erp -e "delete from log_monitor"
  wine sc start cadQuendrel >/dev/null
  if wait_for 90 service_is STOPPED && [ "$(service_exit_codes)" = "$exit_codes" ] &&
    [ "$(log_rows | tr '\n' '|')" = "$rows" ] &&
    { [ -z "$event" ] || grep -qF "ReportEventW L\"$event" "$work/eventlog.txt"; }; then
    pass "$label: stopped, exit codes $exit_codes${event:+, event log: $event}"
  else
    fail "$label: state $(service_state), exit codes $(service_exit_codes), rows $(log_rows | tr '\n' '|')"
  fi
}
start_fails "configuration error" 'SETOR=x\n' "1066 78 " "" \
  "Service failed on start: 'x' is not a valid integer value: SETOR in "
start_fails "store down" 'PORTA=1\n' "1066 1 " "Conectado interno|Conectado foto|" ""

run_exe "$exe" /UNINSTALL /SILENT && [ ! -s "$work/out" ] && ! registration >/dev/null &&
  ! event_source cadQuendrel >/dev/null && ! event_source quendrel.exe >/dev/null ||
  fail "/UNINSTALL /SILENT: $(cat "$work/out" "$work/err")"
run_exe "$exe" /UNINSTALL
if [ $? -eq 1 ] && grep -q '^Service "ZOLVERIN - Quendrel" failed to uninstall with error: ".*"$' \
  "$work/err"; then
  pass "uninstalled; a second /UNINSTALL fails: $(cat "$work/err")"
else
  fail "a second /UNINSTALL: $(cat "$work/out" "$work/err")"
fi

# Not started by the service control manager: the system's error text under the
# executable's name, and no database touched.
sql quendrel_erp -e "delete from log_monitor"
WINEDEBUG=-all,err+eventlog run_exe "$exe"
status=$?
if [ $status -eq 69 ] && grep -q 'ReportEventW' "$work/err" && [ -z "$(log_rows)" ]; then
  pass "without the service control manager: exit 69, $(grep ReportEventW "$work/err")"
else
  fail "without the service control manager: exit $status, $(cat "$work/err")"
fi

echo "== the installer"
version=$(grep -o 'quendrel VERSION [0-9.]*' "$root/CMakeLists.txt" | cut -d' ' -f3)
msi=$build/quendrel-$version.msi
installed="$WINEPREFIX/drive_c/Program Files/quendrel"
installed_ini=$installed/MONITOR.INI
# A newer build: the same files under the next patch version.
newer_version=${version%.*}.$((${version##*.} + 1))
product_versions() {
  win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    grep -A20 'DisplayName *REG_SZ *quendrel$' | sed -n 's/.*DisplayVersion *REG_SZ *//p' | tr '\n' ' '
}
msiexec_quietly() { win msiexec "$@" /qn /l*v "$(winepath -w "$work/msiexec.log")"; }
if [ ! -f "$msi" ]; then
  fail "$msi is missing: run make msi"
elif ! "$root/scripts/build-msi.sh" "$build" "$newer_version" >"$work/build-msi.txt" 2>&1; then
  fail "the newer installer did not build: $(cat "$work/build-msi.txt")"
else
  load_scenario mariadb
  sql quendrel_erp -e "delete from log_monitor"
  # A value with a double quote cannot reach /SETUP whole: the install is refused before
  # anything is done. Wine's msiexec cannot take a double quote from its command line, so
  # the value comes from a copy of the installer that sets it itself.
  cp "$msi" "$work/quoted.msi"
  msibuild "$work/quoted.msi" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('SENHA', 'a\"b')"
  msiexec_quietly /i "$(winepath -w "$work/quoted.msi")"
  status=$?
  # Quiet, wine's msiexec logs no condition's message: only that the check failed.
  if [ $status -ne 0 ] && [ ! -e "$installed" ] && ! registration >/dev/null &&
    tr -d '\r' <"$work/msiexec.log" | grep -q 'LaunchConditions. Return value [^1]'; then
    pass "a property holding a double quote is refused (msiexec exit $status), nothing installed"
  else
    fail "a property holding a double quote: msiexec exit $status"
  fi

  # Users of their own for the installed service, whose password has a blank and a
  # backslash: both must reach MONITOR.INI as they are.
  password='msi\pass word'
  for host in % localhost 127.0.0.1; do
    sql -e "CREATE OR REPLACE USER 'quendrel_msi'@'$host' IDENTIFIED BY 'msi\\\\pass word';
            GRANT ALL ON quendrel_erp.* TO 'quendrel_msi'@'$host';
            GRANT ALL ON quendrel_loja.* TO 'quendrel_msi'@'$host';
            GRANT ALL ON fotos.* TO 'quendrel_msi'@'$host'"
  done
  msiexec_quietly /i "$(winepath -w "$msi")" HOST="$QUENDREL_TEST_HOST" \
    PORTA="$QUENDREL_TEST_PORT" BANCO=quendrel_loja USUARIO=quendrel_msi SENHA="$password" \
    HOST_I="$QUENDREL_TEST_HOST" PORTA_I="$QUENDREL_TEST_PORT" BANCO_I=quendrel_erp \
    USUARIO_I=quendrel_msi SENHA_I="$password"
  status=$?
  expected_ini=$(
    cat <<EOF
HOST=$QUENDREL_TEST_HOST
BANCO=quendrel_loja
PORTA=$QUENDREL_TEST_PORT
USUARIO=quendrel_msi
SENHA=$password
HOST_I=$QUENDREL_TEST_HOST
BANCO_I=quendrel_erp
PORTA_I=$QUENDREL_TEST_PORT
USUARIO_I=quendrel_msi
SENHA_I=$password
EOF
  )
  if [ $status -eq 0 ] && [ "$(tr -d '\r' <"$installed_ini" | grep -v -e '^;' -e '^\[' -e '^$')" = \
    "$expected_ini" ] && grep -q '^;HOST=' "$installed_ini" && [ "$(product_versions)" = "$version " ]; then
    pass "msiexec /i /qn with properties: $version installed, the keys written under their comments"
  else
    cat "$installed_ini" 2>/dev/null
    fail "msiexec /i with properties: exit $status, versions $(product_versions); log $work/msiexec.log"
  fi

  check_registration 'C:\Program Files\quendrel\quendrel.exe' "the installer"
  # Wine's manager takes the recovery actions and keeps nothing of them; it names the calls:
  # the actions with their reset period, and the flag that counts exit codes as failures.
  if grep -q 'SERVICE_CONFIG_FAILURE_ACTIONS not implemented: period 86400 ' "$work/eventlog.txt" &&
    grep -q 'ChangeServiceConfig2W level 4 not implemented' "$work/eventlog.txt"; then
    pass "recovery actions set on the service (the count starts again after a day)"
  else
    fail "no recovery actions reached the service control manager"
  fi
  check_event_sources 'C:\Program Files\quendrel\quendrel.exe' "the installer"

  # Who may read MONITOR.INI, read back as /CHECK tells it: a copy as any program writes it
  # may be read by everyone, and the service warns; the installed file may not. Wine keeps
  # no entry for Administrators and shows the file's owner there.
  check_readers() {
    run_exe "$installed/quendrel.exe" /CHECK /CONFIG "$(winepath -w "$1")"
    sed -n 's/^configuration file readers: //p' "$work/out"
    grep -c 'can be read by every user' "$work/err"
  }
  cp "$installed_ini" "$work/copied.ini"
  chmod 644 "$work/copied.ini"
  copied_readers=$(check_readers "$work/copied.ini" | tr '\n' '|')
  installed_readers=$(check_readers "$installed_ini" | tr '\n' '|')
  if [[ $copied_readers == *Everyone*\|1\| ]] && [[ $installed_readers == *SYSTEM*\|0\| ]] &&
    [[ $installed_readers != *Everyone* ]]; then
    pass "MONITOR.INI can be read by SYSTEM and Administrators only: ${installed_readers%%|*}"
  else
    fail "MONITOR.INI's readers: installed $installed_readers, a copy $copied_readers"
  fi

  if wait_for 90 cycle_ran && service_is RUNNING; then
    pass "started by the installer: a cycle ran ($(log_rows | tr '\n' '|'))"
  else
    fail "no cycle after the install; state $(service_state), rows: $(log_rows | tr '\n' '|')"
  fi
  wine sc stop cadQuendrel >/dev/null
  if wait_for 90 service_is STOPPED && [ "$(log_rows | tail -n1)" = "PAROU SERVICO" ]; then
    pass "stopped, with \"PAROU SERVICO\" last"
  else
    fail "stop after the install: state $(service_state), rows: $(log_rows | tr '\n' '|')"
  fi

  # The shop edits its configuration; the upgrade keeps it byte for byte.
  sed -i 's/^;TEMPOFORCADEVENDA=10000/TEMPOFORCADEVENDA=1000/' "$installed_ini"
  cp "$installed_ini" "$work/edited.ini"
  load_scenario mariadb
  sql quendrel_erp -e "delete from log_monitor"
  msiexec_quietly /i "$(winepath -w "$build/quendrel-$newer_version.msi")"
  status=$?
  if [ $status -eq 0 ] && [ "$(product_versions)" = "$newer_version " ] &&
    cmp -s "$installed_ini" "$work/edited.ini" && wait_for 90 cycle_ran; then
    pass "upgraded to $newer_version: one version installed, the edited MONITOR.INI kept, a cycle ran"
  else
    diff "$work/edited.ini" "$installed_ini"
    fail "upgrade: exit $status, versions $(product_versions), rows $(log_rows | tr '\n' '|')"
  fi

  msiexec_quietly /x "$(winepath -w "$build/quendrel-$newer_version.msi")"
  status=$?
  if [ $status -eq 0 ] && ! registration >/dev/null && ! event_source cadQuendrel >/dev/null &&
    ! event_source quendrel.exe >/dev/null && [ ! -e "$installed/quendrel.exe" ] &&
    [ -z "$(product_versions)" ] && cmp -s "$installed_ini" "$work/edited.ini" &&
    [ "$(log_rows | tail -n1)" = "PAROU SERVICO" ]; then
    pass "uninstalled: the service stopped and gone, its event sources gone, MONITOR.INI kept"
  else
    fail "uninstall: exit $status, registration $(registration | head -1), versions $(product_versions)"
  fi
fi

if [ $failures -ne 0 ]; then
  echo "$failures Windows test(s) failed; logs in $work" >&2
  exit 1
fi
echo "all Windows tests passed"
