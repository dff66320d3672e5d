# The Windows build's fixture: wine64 with a prefix of the test's own in
# its temporary folder, its server kept running for the test and ended
# with it.  Source after tests/e2e/lib.sh; skips (77) without wine64.
#   WINE                 the wine64 program
#   win_path PATH        the Windows name of a host path (Z:\...)
#   win_run DIR INPUT PROGRAM.exe ARG...
#                        as e2e_plain, the program run under wine

WINE=$(command -v wine64 || true)
[ -n "$WINE" ] || { [ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64; }
[ -n "$WINE" ] || e2e_skip "wine64 is not installed"
WINESERVER=$(command -v wineserver || true)
[ -n "$WINESERVER" ] || { [ -x /usr/lib/wine/wineserver ] && WINESERVER=/usr/lib/wine/wineserver; }
[ -n "$WINESERVER" ] || e2e_skip "wineserver is not installed"
export WINEPREFIX=$E2E_DIR/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINESERVER

_win_cleanup() {
    "$WINESERVER" -k >/dev/null 2>&1 || true
    _e2e_cleanup
}
trap _win_cleanup EXIT

# Wine maps Z: to the host's root.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

win_run() {
    local dir=$1 input=$2 program=$3
    shift 3
    # shellcheck disable=SC2059
    (cd "$dir" && printf "$input" | timeout 120 "$WINE" "$program" "$@" > "$E2E_DIR/out" 2> "$E2E_DIR/err")
    E2E_RC=$?
}

# The prefix is made by the first start (several seconds), the server
# stays until the test ends.
"$WINESERVER" -p >/dev/null 2>&1 || true
timeout 180 "$WINE" cmd /c exit 0 >/dev/null 2>&1 || e2e_skip "wine64 cannot start a program here"
