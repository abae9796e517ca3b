#!/usr/bin/env bash
# Runs a command next to the benchmarks' own PostgreSQL server, which keeps its data between runs:
#   bench/with-bench-postgres.sh COMMAND [ARGS...]
#
# The cluster lives in $VESTREL_BENCH_DATA/postgres (default build-bench/bench-data/postgres): made
# by initdb the first time, started for the command and stopped when it ends (also when it fails
# or is interrupted). It listens on a socket in that folder only (no TCP), with trust for local
# connections: no password exists anywhere. It holds the database vestrel_bench, made the first
# time; bench_records fills it with its million records once and reuses them on every later run.
# The command gets VESTREL_BENCH_POSTGRES=postgresql://postgres@SOCKET_FOLDER:5432/vestrel_bench.
# When run as root the server runs as the user postgres. Remove the folder to start afresh.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "with-bench-postgres: PostgreSQL's server programs are missing (install the package postgresql)" >&2
  exit 1
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "with-bench-postgres: running as root needs the user postgres (from the package postgresql)" >&2
    exit 1
  fi
  as_server=(runuser -u postgres --)
fi

root=$(cd "$(dirname "$0")/.." && pwd)
data_root=${VESTREL_BENCH_DATA:-$root/build-bench/bench-data}
mkdir -p "$data_root"
folder=$(cd "$data_root" && pwd)/postgres
data="$folder/data"
socket="$folder/socket"
log="$folder/server.log"
port=5432
if [ ${#socket} -gt 90 ]; then
  echo "with-bench-postgres: $socket is too long for a socket's path; set VESTREL_BENCH_DATA to a shorter folder" >&2
  exit 1
fi

# Runs a server program as the server's user, from a folder that user can enter.
server() { (cd "$folder" && "${as_server[@]}" "$@"); }

if [ ! -d "$data" ]; then
  mkdir -p "$socket"
  [ ${#as_server[@]} -eq 0 ] || chown -R postgres: "$folder"
  if ! server "$bin/initdb" -D "$data" -U postgres --auth-local=trust --auth-host=reject \
      --encoding=UTF8 --locale=C >"$folder/initdb.log" 2>&1; then
    echo "with-bench-postgres: initdb failed:" >&2
    cat "$folder/initdb.log" >&2
    rm -rf "$data"
    exit 1
  fi
  cat >>"$data/postgresql.conf" <<EOF
listen_addresses = ''
port = $port
unix_socket_directories = '$socket'
EOF
fi

cleanup() {
  if [ -f "$data/postmaster.pid" ]; then
    server "$bin/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
  fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

if ! server "$bin/pg_ctl" -D "$data" -l "$log" -w -t 120 start >/dev/null; then
  echo "with-bench-postgres: the server did not start:" >&2
  tail -n 20 "$log" >&2 || true
  exit 1
fi

psql=("$bin/psql" -X -q -h "$socket" -p "$port" -U postgres -d postgres -v ON_ERROR_STOP=1)
if [ -z "$("${psql[@]}" -tAc "SELECT 1 FROM pg_database WHERE datname = 'vestrel_bench'")" ]; then
  "${psql[@]}" -c "CREATE DATABASE vestrel_bench"
fi

export VESTREL_BENCH_POSTGRES="postgresql://postgres@$socket:$port/vestrel_bench"
status=0
"$@" || status=$?
exit "$status"
