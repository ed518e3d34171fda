#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the tests of the server archive.
#
#   pgcluster.sh start INFO   makes a cluster in a new temporary folder, starts it listening only
#                             on a Unix socket in that folder, and writes the folder into INFO
#   pgcluster.sh stop INFO    stops the cluster named in INFO and removes its folder
#   pgcluster.sh halt INFO    stops it at once, as a crash would (pg_ctl stop -m immediate), keeping it
#   pgcluster.sh resume INFO  starts a halted cluster again
#   pgcluster.sh freeze INFO  stops the server's processes where they are (SIGSTOP), thaw: SIGCONT
#
# The cluster has two roles: zoladmin (superuser, no password, for the tests' own set-up) and
# zol (password "segreta", may create databases), which the tests connect as through the same
# password checks an office's server makes. PostgreSQL refuses to run as root, so a root caller
# runs it as the unprivileged user nobody.
set -euo pipefail
action="${1:?start|stop|halt|resume|freeze|thaw}"
info="${2:?file that names the cluster folder}"
bin="${ZOL_PG_BIN:-/usr/lib/postgresql/15/bin}"

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

case "$action" in
start)
    if [ -f "$info" ]; then
        # A previous run that ended without its clean-up: stop that cluster first.
        "$0" stop "$info" || true
    fi
    dir="$(mktemp -d /tmp/zolpg.XXXXXX)"
    chmod 755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U zoladmin --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 || {
        cat "$dir/initdb.log" >&2
        exit 1
    }
    # zoladmin without a password; everybody else by password.
    cat >"$dir/hba.conf" <<HBA
local all zoladmin trust
local all all scram-sha-256
HBA
    [ "$(id -u)" -eq 0 ] && chown nobody "$dir/hba.conf"
    as_owner cp "$dir/hba.conf" "$dir/data/pg_hba.conf"
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 -c fsync=off" >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    as_owner "$bin/psql" -h "$dir" -U zoladmin -d postgres -q -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE zol LOGIN CREATEDB PASSWORD 'segreta'" >/dev/null
    echo "$dir" >"$info"
    echo "PostgreSQL di prova avviato in $dir"
    ;;
halt)
    dir="$(cat "$info")"
    as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 60 stop >/dev/null
    ;;
resume)
    dir="$(cat "$info")"
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c port=5432 -c fsync=off" >/dev/null || {
        cat "$dir/server.log" >&2
        exit 1
    }
    ;;
freeze | thaw)
    dir="$(cat "$info")"
    pid="$(head -1 "$dir/data/postmaster.pid")"
    signal=STOP
    [ "$action" = thaw ] && signal=CONT
    kill -s "$signal" "$pid" $(pgrep -P "$pid")
    ;;
stop)
    [ -f "$info" ] || exit 0
    dir="$(cat "$info")"
    if [ -d "$dir/data" ]; then
        as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 60 -m fast stop >/dev/null 2>&1 ||
            as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    case "$dir" in /tmp/zolpg.*) rm -rf "$dir" ;; esac
    rm -f "$info"
    ;;
*)
    echo "uso: $0 start|stop|halt|resume|freeze|thaw FILE" >&2
    exit 2
    ;;
esac
