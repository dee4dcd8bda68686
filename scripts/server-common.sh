# Shared by the scripts of the throwaway servers (test-db.sh, mysql-db.sh); sourced.

# Waits up to a minute for the script's ping_server to succeed.
wait_for_server() {
  for _ in $(seq 1 120); do
    ping_server && return 0
    sleep 0.5
  done
  return 1
}

# Ends the process named by pid file $1: asked first, killed after a minute.
stop_process() {
  [ -f "$1" ] || return 0
  local pid
  pid=$(cat "$1")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 1 120); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
  done
  kill -9 "$pid" 2>/dev/null || true
}
