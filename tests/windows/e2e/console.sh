#!/usr/bin/env bash
# The console device as a person sees it: the Windows build run under
# wine64 in a real 80x25 terminal (tmux) draws the same screen as the Linux
# build, text and colours cell by cell, takes the same keys and ends with
# the same exit code; a window smaller than 80x25 gets the same refusal.  Wine shows the console's default attribute (light
# grey on black, 07) in the terminal's default colours: those are taken as
# the same.
# Usage: console.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
bin=$1 src=$2 windows=$3
. "$src/tests/e2e/lib.sh"
[ -f "$windows/zol-posttidy.exe" ] || e2e_skip "no Windows build in $windows"
. "$src/tests/windows/windows_e2e.sh"

c=$E2E_DIR/c
mkdir -p "$c"
e2e_mailbox "$c/EMMAIL.MBX" 123:0
echo message > "$c/EM000123.ZOL"
echo message > "$c/EM000124.ZOL"

# The colours as compared: wine's default colours as grey on black, and
# the grey on black the Linux capture begins with left out.
colours() { sed -e $'s/\e\\[39m/\e[37m/g' -e $'s/\e\\[49m/\e[40m/g' | sed -e $'1s/^\e\\[37m\e\\[40m//'; }

# run NAME KEY DOSDRIVE_C PROGRAM...: the question's screen, the exit code
# after KEY and the screen then, in $E2E_DIR/NAME.*
run() {
    local name=$1 key=$2 drive=$3
    shift 3
    e2e_start "$c" env DOSDRIVE_C="$drive" WINEPREFIX="$WINEPREFIX" WINEDEBUG=-all "$@"
    e2e_wait "Do you wish to do the cleanup?" 120
    e2e_screen > "$E2E_DIR/$name.text"
    e2e_screen_colours | colours > "$E2E_DIR/$name.colours"
    # shellcheck disable=SC2086
    e2e_keys $key
    e2e_wait_exit 60 > "$E2E_DIR/$name.rc"
    e2e_screen > "$E2E_DIR/$name.end"
}
run linux n "$c" "$bin/zol-posttidy"
run windows n "$(win_path "$c")" "$WINE" "$windows/zol-posttidy.exe"

diff -u "$E2E_DIR/linux.text" "$E2E_DIR/windows.text" >&2 || e2e_fail "the screens' text differs"
diff -u <(cat -v "$E2E_DIR/linux.colours") <(cat -v "$E2E_DIR/windows.colours") >&2 ||
    e2e_fail "the screens' colours differ"
[ "$(cat "$E2E_DIR/windows.rc")" = "$(cat "$E2E_DIR/linux.rc")" ] ||
    e2e_fail "exit code $(cat "$E2E_DIR/windows.rc"), the Linux build's $(cat "$E2E_DIR/linux.rc")"
[ -e "$c/EM000124.ZOL" ] || e2e_fail "N deleted a message file"

# ESC and Ctrl-C at the question end the program as on Linux: the same
# exit code, the same last screen, no file touched.  (Wine's console on a
# Unix terminal holds a lone ESC byte as the start of a sequence until the
# next byte comes: a second ESC follows, which the Linux build, ended by
# the first, never reads.)
for key in Escape C-c; do
    keys=$key
    [ "$key" = Escape ] && keys="Escape Escape"
    run linux-$key "$keys" "$c" "$bin/zol-posttidy"
    run windows-$key "$keys" "$(win_path "$c")" "$WINE" "$windows/zol-posttidy.exe"
    [ "$(cat "$E2E_DIR/windows-$key.rc")" = "$(cat "$E2E_DIR/linux-$key.rc")" ] ||
        e2e_fail "$key: exit code $(cat "$E2E_DIR/windows-$key.rc"), the Linux build's $(cat "$E2E_DIR/linux-$key.rc")"
    diff -u "$E2E_DIR/linux-$key.end" "$E2E_DIR/windows-$key.end" >&2 || e2e_fail "$key: the last screens differ"
    [ -e "$c/EM000124.ZOL" ] || e2e_fail "$key deleted a message file"
done

# small NAME DOSDRIVE_C PROGRAM...: the screen and exit code at 70x20
small() {
    local name=$1 drive=$2
    shift 2
    E2E_COLS=70 E2E_ROWS=20 e2e_start "$c" env DOSDRIVE_C="$drive" WINEPREFIX="$WINEPREFIX" \
        WINEDEBUG=-all "$@"
    e2e_wait_exit 120 > "$E2E_DIR/$name.small.rc"
    e2e_screen > "$E2E_DIR/$name.small"
}
small linux "$c" "$bin/zol-posttidy"
small windows "$(win_path "$c")" "$WINE" "$windows/zol-posttidy.exe"
grep -q "The terminal is too small (70x20): 80x25 is needed." "$E2E_DIR/windows.small" ||
    e2e_fail "no refusal of the small window: $(cat "$E2E_DIR/windows.small")"
diff -u "$E2E_DIR/linux.small" "$E2E_DIR/windows.small" >&2 || e2e_fail "the refusals differ"
[ "$(cat "$E2E_DIR/windows.small.rc")" = "$(cat "$E2E_DIR/linux.small.rc")" ] ||
    e2e_fail "the small window: exit code $(cat "$E2E_DIR/windows.small.rc")"
echo "windows e2e console: the same screen, keys (n, ESC, Ctrl-C), exit codes and refusal"
