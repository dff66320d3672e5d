# Wine for the Windows build's tests: finds wine64 and its server and makes
# a prefix.  Source it; sourced by prefix.sh (the fixture that makes the
# prefix the tests share) and windows_e2e.sh (each test's side).
#   WINE, WINESERVER     the programs, or empty where they are missing
#   wine_make_prefix DIR LOG
#                        DIR made a whole wine prefix, used by nothing
#                        once it returns; on failure (1) LOG holds wine's
#                        own words
#   wine_prefix_ready DIR
#                        DIR is a prefix that wine_make_prefix finished
#                        with this wine
#   wine_own_lines FILE  the lines of FILE that wine itself wrote (none
#                        from a program of ours, which name themselves)
#   wine_server_pid      the process id of WINEPREFIX's server (status 1 when
#                        none runs)

WINE=$(command -v wine64 || true)
[ -n "$WINE" ] || { [ -x /usr/lib/wine/wine64 ] && WINE=/usr/lib/wine/wine64; }
WINESERVER=$(command -v wineserver || true)
[ -n "$WINESERVER" ] || { [ -x /usr/lib/wine/wineserver ] && WINESERVER=/usr/lib/wine/wineserver; }
# No debugging channels; no prompt to fetch .NET or the HTML engine.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINESERVER

wine_prefix_ready() {
    [ -f "$1/system.reg" ] && [ -f "$1/.zol-ready" ] && [ "$(cat "$1/.zol-ready")" = "$("$WINE" --version)" ]
}

# wineboot makes the prefix and starts the prefix's own processes (services,
# devices), which go on after it returns; the server's end (-w) is the
# point where every one of them has finished writing.  Every wine call
# here writes to LOG alone: a process of the server's, holding a test's
# pipe, would keep that test from ending.
wine_make_prefix() {
    local prefix=$1 log=$2 rc
    : > "$log"
    WINEPREFIX=$prefix "$WINESERVER" -k </dev/null >>"$log" 2>&1
    rm -rf "$prefix"
    mkdir -p "$(dirname "$prefix")"
    WINEPREFIX=$prefix timeout 600 "$WINE" wineboot --init </dev/null >>"$log" 2>&1
    rc=$?
    [ $rc -eq 0 ] || { echo "wineboot --init: exit code $rc" >>"$log"; return 1; }
    WINEPREFIX=$prefix timeout 600 "$WINESERVER" -w </dev/null >>"$log" 2>&1 ||
        { echo "wineserver -w: the prefix's processes did not end within 600 s" >>"$log"; return 1; }
    WINEPREFIX=$prefix timeout 300 "$WINE" cmd /c echo made </dev/null >"$prefix.check" 2>>"$log"
    rc=$?
    WINEPREFIX=$prefix timeout 300 "$WINESERVER" -w </dev/null >>"$log" 2>&1
    if [ $rc -ne 0 ] || [ "$(tr -d '\r' < "$prefix.check")" != made ]; then
        { echo "cmd /c echo made: exit code $rc, output:"; cat "$prefix.check"; } >>"$log"
        rm -f "$prefix.check"
        return 1
    fi
    rm -f "$prefix.check"
    "$WINE" --version > "$prefix/.zol-ready"
}

wine_own_lines() {
    grep -E '^(wine: |wine client error|wineserver: |err:|fixme:)' "$1"
}

# The server works in a folder named by the prefix's device and inode.
wine_server_pid() {
    local key p
    key=$(printf 'server-%x-%x' $(stat -c '%d %i' "$WINEPREFIX" 2>/dev/null)) || return 1
    for p in /proc/[0-9]*; do
        case $(readlink "$p/cwd" 2>/dev/null) in
        */"$key") case $(cat "$p/comm" 2>/dev/null) in wineserver*) echo "${p#/proc/}"; return 0 ;; esac ;;
        esac
    done
    return 1
}
