#!/usr/bin/env bash
# Runs a command next to a throwaway PostgreSQL server: scripts/with-postgres.sh COMMAND [ARGS...]
#
# The server is a fresh cluster of Debian's postgresql package in a temporary folder, reachable
# through a socket in that folder (trust authentication for the superuser "postgres") and over TCP
# on the loopback address 127.0.0.1 only (password authentication, SCRAM), on a port of its own.
# The password is made at random here and given to libpq only through a password file in the
# folder (PGPASSFILE), never on a command line. When run as root the server runs as the user
# postgres. The command gets:
#   VESTREL_TEST_POSTGRES       postgresql://postgres@SOCKET_FOLDER:PORT/postgres
#   VESTREL_TEST_POSTGRES_TCP   postgresql://postgres@127.0.0.1:PORT/postgres
#   PGPASSFILE                  the password file for the TCP address
#   VESTREL_TEST_POSTGRES_STOP  a program that stops this server at once (for tests of a server
#                               going away)
# The server is stopped and the folder removed when the command ends, also when it fails or is
# interrupted. The exit status is the command's.
set -euo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ] || [ ! -x "$bin/pg_ctl" ]; then
  echo "with-postgres: PostgreSQL's server programs are missing (install the package postgresql)" >&2
  exit 1
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id postgres >/dev/null 2>&1; then
    echo "with-postgres: running as root needs the user postgres (from the package postgresql)" >&2
    exit 1
  fi
  as_server=(runuser -u postgres --)
fi

# Runs a server program as the server's user, from a folder that user can enter.
server() { (cd "$folder" && "${as_server[@]}" "$@"); }

folder=
cleanup() {
  [ -n "$folder" ] || return 0
  if [ -f "$folder/data/postmaster.pid" ]; then
    server "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$folder"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The folder: under TMPDIR, unless the server's user cannot reach it there or the socket's path
# would be too long for a Unix socket; then under /tmp.
folder=$(mktemp -d "${TMPDIR:-/tmp}/vestrel-pg.XXXXXX")
[ ${#as_server[@]} -eq 0 ] || chown postgres: "$folder"
if [ ${#folder} -gt 80 ] || ! (cd / && "${as_server[@]}" test -w "$folder" -a -x "$folder"); then
  rm -rf "$folder"
  folder=$(mktemp -d /tmp/vestrel-pg.XXXXXX)
  [ ${#as_server[@]} -eq 0 ] || chown postgres: "$folder"
fi
data="$folder/data"
socket="$folder/socket"
log="$folder/server.log"

mkdir "$socket"
[ ${#as_server[@]} -eq 0 ] || chown -R postgres: "$folder"

# The superuser's password for TCP: random, in files only the server's user and this script read.
password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
umask_before=$(umask)
umask 077
printf '%s\n' "$password" >"$folder/password"
[ ${#as_server[@]} -eq 0 ] || chown postgres: "$folder/password"
umask "$umask_before"

if ! server "$bin/initdb" -D "$data" -U postgres --auth-local=trust --auth-host=scram-sha-256 \
    --pwfile="$folder/password" --encoding=UTF8 --locale=C \
    >"$folder/initdb.log" 2>&1; then
  echo "with-postgres: initdb failed:" >&2
  cat "$folder/initdb.log" >&2
  exit 1
fi

# The port serves the socket and the loopback address; a port taken by another program is
# followed by another one.
port=$((20000 + RANDOM % 40000))
cat >>"$data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$socket'
# A throwaway cluster: nothing needs to survive a power cut.
fsync = off
synchronous_commit = off
full_page_writes = off
EOF

started=0
for attempt in 1 2 3 4 5; do
  if server "$bin/pg_ctl" -D "$data" -l "$log" -w -t 60 start >/dev/null; then
    started=1
    break
  fi
  grep -q 'could not bind\|Address already in use' "$log" 2>/dev/null || break
  port=$((20000 + RANDOM % 40000))
  sed -i "s/^port = .*/port = $port/" "$data/postgresql.conf"
done
if [ "$started" != 1 ]; then
  echo "with-postgres: the server did not start:" >&2
  cat "$log" >&2 || true
  exit 1
fi

stop="$folder/stop-server"
{
  echo '#!/bin/bash'
  printf 'cd %q && exec' "$folder"
  for word in "${as_server[@]}" "$bin/pg_ctl" -D "$data" -m immediate -w stop; do
    printf ' %q' "$word"
  done
  echo
} >"$stop"
chmod 755 "$stop"

# libpq's password file for the TCP address (mode 600, as libpq demands).
umask 077
printf '127.0.0.1:%s:*:postgres:%s\n' "$port" "$password" >"$folder/pgpass"
umask "$umask_before"
export PGPASSFILE="$folder/pgpass"
export VESTREL_TEST_POSTGRES="postgresql://postgres@$socket:$port/postgres"
export VESTREL_TEST_POSTGRES_TCP="postgresql://postgres@127.0.0.1:$port/postgres"
export VESTREL_TEST_POSTGRES_STOP="$stop"

status=0
"$@" || status=$?
exit "$status"
