# The Windows build's side of a test: wine64 in the prefix that the fixture
# windows_prefix made and keeps served (prefix.sh; ZOL_WINE_PREFIX names
# it), shared by the tests that change nothing of its own; where it is not
# given (a test run by hand) the test makes one in its temporary folder.
# Source after tests/e2e/lib.sh; skips (77) without wine64.
#   WINE                 the wine64 program
#   win_path PATH        the Windows name of a host path (Z:\...)
#   win_run DIR INPUT PROGRAM.exe ARG...
#                        as e2e_plain, the program run under wine; a run
#                        that wine itself failed (its own lines on
#                        standard error) or that outlived 120 s fails
#                        the test
#   win_checked RC ERR WHAT
#                        the same check of a run made otherwise: wine's
#                        "configuration updated" line taken out of ERR,
#                        any other line of wine's a failure, and so is
#                        RC 124 (the time limit)
#   win_private_prefix   a prefix of this test's own, a copy of the shared
#                        one, with a server of its own ended with the test
#                        (for a test that installs, registers or schedules)

. "$(dirname "${BASH_SOURCE[0]}")/wine.sh"
[ -n "$WINE" ] || e2e_skip "wine64 is not installed"
[ -n "$WINESERVER" ] || e2e_skip "wineserver is not installed"

_win_private=false
_win_cleanup() {
    if $_win_private; then "$WINESERVER" -k </dev/null >/dev/null 2>&1 || true; fi
    _e2e_cleanup
}
trap _win_cleanup EXIT

if [ -n "${ZOL_WINE_PREFIX:-}" ]; then
    wine_prefix_ready "$ZOL_WINE_PREFIX" ||
        e2e_fail "the shared wine prefix $ZOL_WINE_PREFIX is not whole (the fixture windows_prefix makes it)"
    export WINEPREFIX=$ZOL_WINE_PREFIX
    # The fixture's server, which must outlive every run of this test: a
    # server that ends kills its programs with exit code 1 and no word.
    _win_server=$(cat "$WINEPREFIX.server" 2>/dev/null)
    [ -n "$_win_server" ] && [ "$(wine_server_pid)" = "$_win_server" ] ||
        e2e_fail "the shared wine prefix's server ($WINEPREFIX.server: ${_win_server:-none}) is not running"
else
    export WINEPREFIX=$E2E_DIR/wine
    _win_private=true
    wine_make_prefix "$WINEPREFIX" "$E2E_DIR/wine.log" ||
        { cat "$E2E_DIR/wine.log" >&2; e2e_fail "wine could not make a prefix"; }
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
fi

win_private_prefix() {
    $_win_private && return 0
    local shared=$WINEPREFIX
    export WINEPREFIX=$E2E_DIR/wine
    cp -a "$shared" "$WINEPREFIX" || e2e_fail "cannot copy the wine prefix $shared"
    # The copy must not name the shared server's folder as its own: its
    # server would make its socket there and, ending, take that folder
    # with it.
    rm -f "$WINEPREFIX/wineserver"
    _win_private=true
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
}

# Wine maps Z: to the host's root.
win_path() { printf 'Z:%s' "${1//\//\\}"; }

win_checked() {
    local rc=$1 err=$2 what=$3
    sed -i '/^wine: configuration in .* has been updated\.\r\?$/d' "$err"
    if wine_own_lines "$err" > "$E2E_DIR/wine-lines"; then
        cat "$err" >&2
        e2e_fail "wine failed to run $what: $(head -n 3 "$E2E_DIR/wine-lines")"
    fi
    [ "$rc" != 124 ] || e2e_fail "$what did not end within its time limit under wine"
    # A program that wine's server killed ends with exit code 1 and says
    # nothing; that code, and any output cut short, is not the program's.
    if [ -n "${_win_server:-}" ] && ! $_win_private &&
        [ "$(wine_server_pid)" != "$_win_server" ]; then
        e2e_fail "wine's server for $WINEPREFIX (process $_win_server) ended while $what ran: its exit code ($rc) and output are wine's, not the program's"
    fi
}

win_run() {
    local dir=$1 input=$2 program=$3
    shift 3
    # shellcheck disable=SC2059
    (cd "$dir" && printf "$input" | timeout 120 "$WINE" "$program" "$@" > "$E2E_DIR/out" 2> "$E2E_DIR/err")
    E2E_RC=$?
    win_checked "$E2E_RC" "$E2E_DIR/err" "${program##*/}"
}
