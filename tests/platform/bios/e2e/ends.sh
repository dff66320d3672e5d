#!/usr/bin/env bash
# At every end of a program the terminal gets its modes back, the cursor is
# shown, colours are reset, and the program's last screen stays above the
# shell's prompt (no alternate screen).
. "$2/tests/platform/bios/terminal_e2e.sh"

# expect_prompt ROW RC: the shell goes on at ROW with the exit code RC, its
# modes as before, the cursor shown and in the default colours.
expect_prompt() {
    e2e_wait "PROMPT rc=$2 " 15
    e2e_expect_row "$1" "PROMPT rc=$2 modes=same"
    [ "$(e2e_display '#{cursor_flag} #{alternate_on}')" = "1 0" ] \
        || e2e_fail "cursor or screen not handed back: $(e2e_display '#{cursor_flag} #{alternate_on}')"
    local colours
    colours=$(e2e_row_colours "$1")
    [ "${colours#"PROMPT rc=$2 modes=same"}" != "$colours" ] || e2e_fail "colours left on: $(printf '%q' "$colours")"
}

# Normal end: the screen as the program left it, the prompt at its cursor.
e2e_shell "$E2E_DIR" "$TERMCHECK" keys
e2e_wait KEYS
e2e_keys q
expect_prompt 1 0
e2e_expect_row 0 "END keys"

# fatal_exit: the message alone on row 0, the prompt on row 1.
e2e_shell "$E2E_DIR" "$TERMCHECK" fatal
expect_prompt 1 1
e2e_expect_row 0 "ERROR: the test's fatal message"
e2e_screen | grep -q "THIS GOES AWAY" && e2e_fail "the screen was not reset"

# Signals from outside: the status of the signal, the screen kept, the
# prompt under its text, and an unfinished all-at-once write removed.
for sig in TERM:143 HUP:129 INT:130; do
    mkdir -p "$E2E_DIR/c"
    printf 'old contents' > "$E2E_DIR/c/DATA.DAT"
    export DOSDRIVE_C="$E2E_DIR/c"
    e2e_shell "$E2E_DIR/c" "$TERMCHECK" temp
    e2e_wait WRITING
    [ "$(ls -A "$E2E_DIR/c" | wc -l)" = 2 ] || e2e_fail "no temporary file: $(ls -A "$E2E_DIR/c")"
    kill -"${sig%:*}" "$(cat "$E2E_DIR/pid")"
    expect_prompt 1 "${sig#*:}"
    e2e_expect_row 0 "WRITING"
    [ "$(ls -A "$E2E_DIR/c")" = DATA.DAT ] || e2e_fail "SIG${sig%:*} left: $(ls -A "$E2E_DIR/c")"
    [ "$(cat "$E2E_DIR/c/DATA.DAT")" = "old contents" ] || e2e_fail "DATA.DAT changed"
done

# The other ends while writing: fatal_exit (f) and an exit() from elsewhere
# (x) remove the temporary file too and hand the terminal back.
for end in f:1 x:3; do
    printf 'old contents' > "$E2E_DIR/c/DATA.DAT"
    e2e_shell "$E2E_DIR/c" "$TERMCHECK" temp
    e2e_wait WRITING
    [ "$(ls -A "$E2E_DIR/c" | wc -l)" = 2 ] || e2e_fail "no temporary file: $(ls -A "$E2E_DIR/c")"
    e2e_keys "${end%:*}"
    expect_prompt 1 "${end#*:}"
    [ "$(ls -A "$E2E_DIR/c")" = DATA.DAT ] || e2e_fail "end ${end%:*} left: $(ls -A "$E2E_DIR/c")"
    [ "$(cat "$E2E_DIR/c/DATA.DAT")" = "old contents" ] || e2e_fail "DATA.DAT changed"
done
unset DOSDRIVE_C

# A signal with text on the last row: the prompt comes below it, the screen
# scrolled up by one line.
e2e_shell "$E2E_DIR" "$TERMCHECK" long 30
e2e_wait "DONE 30"
kill -TERM "$(cat "$E2E_DIR/pid")"
e2e_wait "PROMPT rc=143 " 15
e2e_expect_row 24 "PROMPT rc=143 modes=same"
e2e_expect_row 23 "DONE 30"
e2e_expect_row 19 "    line 30 of the long output"
exit 0
