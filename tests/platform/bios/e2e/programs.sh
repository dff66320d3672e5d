#!/usr/bin/env bash
# The real programs on the terminal device: the information screen's frame
# and the one-key question in attribute 31, the pause prompt in 15, and the
# user's abort leaving its message above the shell's prompt.
. "$2/tests/platform/bios/terminal_e2e.sh"

for p in zol-posttidy zol-calmove; do
    [ -x "$BIN_DIR/$p" ] || e2e_fail "no $BIN_DIR/$p"
done
mkdir -p "$E2E_DIR/c"
export DOSDRIVE_C="$E2E_DIR/c"

# ESC at the question.
e2e_shell "$E2E_DIR/c" "$BIN_DIR/zol-posttidy"
e2e_wait "Do you wish to do the cleanup?"
e2e_expect_row 0 "╔══════════════════════════════════════════════════════════════════════════════╗"
e2e_expect_row 23 "╚══════════════════════════════════════════════════════════════════════════════╝"
[ "$(e2e_display '#{cursor_x},#{cursor_y}')" = 55,20 ] || e2e_fail "cursor at $(e2e_display '#{cursor_x},#{cursor_y}')"
case "$(e2e_row_colours 20)" in
*"cleanup? "$'\e[97m\e[44m \e[37m\e[40m'*) ;;
*) e2e_fail "the answer cell is not bright white on blue: $(printf '%q' "$(e2e_row_colours 20)")" ;;
esac
e2e_keys Escape
e2e_wait "PROMPT rc=1 modes=same"
e2e_expect_row 0 "Program terminated by user"
e2e_expect_row 1 "PROMPT rc=1 modes=same"

# Ctrl-C at calmove's question is the user's abort too, not a signal.
e2e_shell "$E2E_DIR/c" "$BIN_DIR/zol-calmove"
e2e_wait "╔═══"
e2e_wait "╚═══"
e2e_keys F1 x Enter
e2e_keys C-c
e2e_wait "PROMPT rc=1 modes=same"
e2e_expect_row 0 "Program terminated by user"

# Y: the title bar, the work, the pause in attribute 15; ESC at the pause.
e2e_shell "$E2E_DIR/c" "$BIN_DIR/zol-posttidy"
e2e_wait "Do you wish to do the cleanup?"
e2e_keys y
e2e_wait "Hit any key to continue, ESC to abort"
case "$(e2e_row_colours 22)" in
*$'\e[97m'"Hit any key to continue, ESC to abort"*) ;;
*) e2e_fail "the pause prompt is not bright white: $(printf '%q' "$(e2e_row_colours 22)")" ;;
esac
e2e_keys Escape
e2e_wait "PROMPT rc=1 modes=same"
e2e_expect_row 0 "Program terminated by user"
exit 0
