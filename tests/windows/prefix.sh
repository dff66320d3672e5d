#!/usr/bin/env bash
# The wine prefix that the Windows build's tests share (the fixture
# windows_prefix): made once, where it is not already whole for this wine,
# with its server kept running (persistent) for the tests; the fixture's
# cleanup (--end) ends that server.  A prefix that cannot be made fails
# with wine's own words; a missing wine64 is a skip (77).
# Usage: prefix.sh DIR | prefix.sh --end DIR
set -uo pipefail
end=false
[ "$1" = --end ] && { end=true; shift; }
prefix=$1
. "$(dirname "$0")/wine.sh"
[ -n "$WINE" ] || { echo "SKIP: wine64 is not installed"; exit 77; }
[ -n "$WINESERVER" ] || { echo "SKIP: wineserver is not installed"; exit 77; }
export WINEPREFIX=$prefix
if $end; then
    "$WINESERVER" -k </dev/null >/dev/null 2>&1
    exit 0
fi
log=$prefix.log
began=$(date +%s)
if wine_prefix_ready "$prefix"; then
    # An earlier run's server goes, wholly: -p while it is still ending
    # finds it running and starts nothing.
    "$WINESERVER" -k </dev/null >/dev/null 2>&1
    timeout 60 "$WINESERVER" -w </dev/null >/dev/null 2>&1
    made="kept from an earlier run"
else
    wine_make_prefix "$prefix" "$log" ||
        { cat "$log" >&2; echo "FAIL: wine could not make the prefix $prefix" >&2; exit 1; }
    made="made in $(($(date +%s) - began)) s"
fi
# The server stays until the cleanup, so that no test's start pays for it.
"$WINESERVER" -p </dev/null >/dev/null 2>&1 ||
    { echo "FAIL: wineserver -p did not start the server" >&2; exit 1; }
wine_server_pid > "$prefix.server" ||
    { echo "FAIL: no server runs for $prefix after wineserver -p" >&2; exit 1; }
echo "wine prefix $prefix: $made"
