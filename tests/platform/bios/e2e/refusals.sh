#!/usr/bin/env bash
# A terminal smaller than 80x25, and standard input or output that is not
# a terminal, are refused with a message and exit code 1, before any file
# is touched and without changing the terminal.
. "$2/tests/platform/bios/terminal_e2e.sh"

E2E_COLS=60 E2E_ROWS=20 e2e_shell "$E2E_DIR" "$TERMCHECK" glyphs
e2e_wait "PROMPT rc=1 modes=same"
e2e_expect_row 0 "The terminal is too small (60x20): 80x25 is needed."
e2e_screen | grep -q GLYPHS && e2e_fail "the program ran in a small terminal"
E2E_COLS=80 E2E_ROWS=24 e2e_shell "$E2E_DIR" "$TERMCHECK" glyphs
e2e_wait "PROMPT rc=1 modes=same"
e2e_expect_row 0 "The terminal is too small (80x24): 80x25 is needed."
E2E_COLS=79 E2E_ROWS=60 e2e_shell "$E2E_DIR" "$TERMCHECK" glyphs
e2e_wait "PROMPT rc=1 modes=same"

# A larger terminal is fine: the program's screen is its top left corner.
E2E_COLS=100 E2E_ROWS=30 e2e_shell "$E2E_DIR" "$TERMCHECK" glyphs
e2e_wait READY
e2e_expect_row 20 "grey white field blink"
e2e_keys x
e2e_wait "PROMPT rc=0 modes=same"

# The real program in a small terminal leaves its files alone.
if [ -x "$BIN_DIR/zol-posttidy" ]; then
    mkdir -p "$E2E_DIR/c"
    printf 'message' > "$E2E_DIR/c/EM000001.ZOL"
    export DOSDRIVE_C="$E2E_DIR/c"
    E2E_COLS=60 E2E_ROWS=20 e2e_shell "$E2E_DIR/c" "$BIN_DIR/zol-posttidy"
    e2e_wait "PROMPT rc=1 modes=same"
    e2e_wait "too small"
    [ "$(ls -A "$E2E_DIR/c")" = EM000001.ZOL ] || e2e_fail "files changed: $(ls -A "$E2E_DIR/c")"
    unset DOSDRIVE_C
fi

# Not a terminal: output to a file, input from a file or a pipe.
check_refused() {
    local what=$1 rc
    rc=$(cat "$E2E_DIR/rc")
    [ "$rc" = 1 ] || e2e_fail "$what: exit code $rc"
    grep -q "must be a terminal" "$E2E_DIR/err" || e2e_fail "$what: message '$(cat "$E2E_DIR/err")'"
    [ ! -s "$E2E_DIR/out" ] || e2e_fail "$what: wrote $(wc -c < "$E2E_DIR/out") bytes to its output"
}
e2e_shell "$E2E_DIR" bash -c '"$1" glyphs > "$2/out" 2> "$2/err"; echo $? > "$2/rc"' _ "$TERMCHECK" "$E2E_DIR"
e2e_wait "PROMPT rc=0 modes=same"
check_refused "output to a file"
e2e_shell "$E2E_DIR" bash -c '"$1" glyphs < /dev/null 2> "$2/err"; echo $? > "$2/rc"' _ "$TERMCHECK" "$E2E_DIR"
e2e_wait "PROMPT rc=0 modes=same"
: > "$E2E_DIR/out"
check_refused "input from /dev/null"
e2e_screen | grep -q GLYPHS && e2e_fail "the program ran with input from /dev/null"
# In the test's folder, as the others: the build's may be too deep for DOS.
(cd "$E2E_DIR" && echo y | "$TERMCHECK" keys > "$E2E_DIR/out" 2> "$E2E_DIR/err")
echo $? > "$E2E_DIR/rc"
check_refused "no terminal at all"
exit 0
