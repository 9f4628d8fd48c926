#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the records database tests and the
# benchmark, reached through ODBC like a factory's server.
#   scripts/pg-test-cluster.sh start STATE_DIR   install what is missing, initdb, start; prints the connection string
#   scripts/pg-test-cluster.sh halt STATE_DIR    stop the server, keep its data (the database is away)
#   scripts/pg-test-cluster.sh resume STATE_DIR  start it again on the same port
#   scripts/pg-test-cluster.sh env STATE_DIR     print "export KQ_RECORDS_TEST_DB='...'" for eval
#   scripts/pg-test-cluster.sh stop STATE_DIR    stop the server and remove its data and STATE_DIR
# STATE_DIR holds what the others need: "connection" (the ODBC connection
# string), "psql" (the same for psql), the port and the data folder's path.
# The data lives in a fresh folder under $TMPDIR; run as root, the server
# runs as the user nobody, who owns that folder (PostgreSQL refuses root).
# Installs postgresql (15 on Debian 12), unixodbc and odbc-postgresql when
# missing; exits 77 (a skip to ctest) when they cannot be installed.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
command="${1:-}"
state="${2:-}"
if [ -z "$command" ] || [ -z "$state" ]; then
  echo "usage: $0 start|halt|resume|env|stop STATE_DIR" >&2
  exit 2
fi
Skip=77
database=records
user=kq

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

bin_dir() {
  local ctl
  ctl="$(ls /usr/lib/postgresql/*/bin/pg_ctl 2>/dev/null | sort -V | tail -n 1)"
  [ -n "$ctl" ] || return 1
  dirname "$ctl"
}

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

server_options() {
  echo "-c listen_addresses=127.0.0.1 -c port=$1 -c unix_socket_directories=$2 -c max_connections=60"
}

start_server() {
  local bin="$1" data="$2" port="$3"
  as_owner "$bin/pg_ctl" -D "$data" -l "$data/server.log" -w -t 60 -o "$(server_options "$port" "$data")" start >/dev/null
}

case "$command" in
start)
  if [ -f "$state/connection" ]; then
    # Left by an earlier run: reused while its server runs, else made anew.
    if as_owner "$(bin_dir)/pg_ctl" -D "$(cat "$state/data")/db" status >/dev/null 2>&1; then
      cat "$state/connection"
      exit 0
    fi
    "$0" stop "$state"
  fi
  if ! "$root/scripts/deps.sh" --only postgresql unixodbc odbc-postgresql >&2; then
    echo "PostgreSQL cannot be installed here: the database tests are skipped" >&2
    exit $Skip
  fi
  bin="$(bin_dir)" || { echo "no pg_ctl under /usr/lib/postgresql: the database tests are skipped" >&2; exit $Skip; }
  if ! odbcinst -q -d -n "PostgreSQL Unicode" >/dev/null 2>&1; then
    echo "the ODBC driver \"PostgreSQL Unicode\" is not registered: the database tests are skipped" >&2
    exit $Skip
  fi
  mkdir -p "$state"
  data="$(mktemp -d "${TMPDIR:-/tmp}/kq-pg.XXXXXX")"
  [ "$(id -u)" -eq 0 ] && chown nobody "$data"
  chmod 700 "$data"
  password="$(head -c 48 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 24)"
  pwfile="$data/.pw"
  printf '%s\n' "$password" >"$pwfile"
  [ "$(id -u)" -eq 0 ] && chown nobody "$pwfile"
  # Text compared byte by byte (start times, run ids), the same in every locale.
  as_owner "$bin/initdb" -D "$data/db" -U "$user" --pwfile="$pwfile" --auth=scram-sha-256 \
    --encoding=UTF8 --locale=C --no-sync >"$data/initdb.log" 2>&1 || { cat "$data/initdb.log" >&2; exit 1; }
  rm -f "$pwfile"
  started=0
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    port_in_use "$port" && continue
    if start_server "$bin" "$data/db" "$port"; then
      started=1
      break
    fi
  done
  if [ $started -ne 1 ]; then
    cat "$data/db/server.log" >&2 || true
    echo "the test cluster did not start" >&2
    exit 1
  fi
  PGPASSWORD="$password" "$bin/psql" -X -q -h 127.0.0.1 -p "$port" -U "$user" -d postgres \
    -c "CREATE DATABASE $database" >/dev/null
  echo "$data" >"$state/data"
  echo "$port" >"$state/port"
  echo "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=$port;Database=$database;Uid=$user;Pwd=$password" \
    >"$state/connection"
  echo "postgresql://$user:$password@127.0.0.1:$port/$database" >"$state/psql"
  chmod 600 "$state/connection" "$state/psql"
  cat "$state/connection"
  ;;
halt)
  [ -f "$state/data" ] || { echo "no cluster in $state" >&2; exit 1; }
  as_owner "$(bin_dir)/pg_ctl" -D "$(cat "$state/data")/db" -m fast -w stop >/dev/null
  ;;
resume)
  [ -f "$state/data" ] || { echo "no cluster in $state" >&2; exit 1; }
  start_server "$(bin_dir)" "$(cat "$state/data")/db" "$(cat "$state/port")"
  ;;
env)
  [ -f "$state/connection" ] || { echo "no cluster in $state" >&2; exit 1; }
  echo "export KQ_RECORDS_TEST_DB='$(cat "$state/connection")'"
  ;;
stop)
  if [ -f "$state/data" ]; then
    data="$(cat "$state/data")"
    if [ -f "$data/db/postmaster.pid" ]; then
      as_owner "$(bin_dir)/pg_ctl" -D "$data/db" -m fast -w stop >/dev/null 2>&1 || true
    fi
    case "$data" in
    */kq-pg.*) rm -rf "$data" ;;
    esac
  fi
  rm -rf "$state"
  ;;
*)
  echo "usage: $0 start|halt|resume|env|stop STATE_DIR" >&2
  exit 2
  ;;
esac
