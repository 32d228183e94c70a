#!/usr/bin/env bash
# A private PostgreSQL cluster for development, the tests and the demo:
# Debian's server programs, a cluster in a folder of its own, reached only
# through a Unix socket in that folder (no TCP), trust authentication for the
# local user "postgres". When run as root the server runs as the user
# postgres, as PostgreSQL refuses to run as root.
#
#   bash scripts/pgserver.sh start DIR   makes DIR (if needed), starts the
#                                        server, prints its connection string
#                                        (the same at every start in DIR)
#   bash scripts/pgserver.sh stop DIR    stops it (fast shutdown)
#
# Use:  export LSTCOBRA_PG=$(bash scripts/pgserver.sh start /tmp/pg)
set -euo pipefail
cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: pgserver.sh start|stop DIR" >&2; exit 2; }

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] && [ -x "$bindir/pg_ctl" ] || {
  echo "pgserver: PostgreSQL server programs not found (bash scripts/deps.sh)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

case "$cmd" in
  start)
    mkdir -p "$dir"
    dir=$(cd "$dir" && pwd)
    [ "$(id -u)" -eq 0 ] && chown postgres: "$dir"
    if [ ! -f "$dir/data/PG_VERSION" ]; then
      as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    fi
    # The socket's name carries the port: any number not used in this folder,
    # kept for the folder, so that a server stopped and started again is on
    # the same address (as a restarted server is for its clients).
    if [ -f "$dir/port" ]; then
      port=$(cat "$dir/port")
    else
      port=$(( 20000 + RANDOM % 40000 ))
      while [ -e "$dir/.s.PGSQL.$port" ]; do port=$(( port + 1 )); done
      echo "$port" >"$dir/port"
    fi
    as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses='' -c unix_socket_directories='$dir' -p $port -c max_connections=200 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
      start >/dev/null || { tail -20 "$dir/server.log" >&2; exit 1; }
    echo "host=$dir port=$port user=postgres dbname=postgres"
    ;;
  stop)
    [ -f "$dir/data/postmaster.pid" ] || exit 0
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 60 stop >/dev/null
    ;;
  *)
    echo "usage: pgserver.sh start|stop DIR" >&2; exit 2 ;;
esac
