#!/usr/bin/env bash
# The terminal device's output: a line written before silent work is seen
# during the work; a resize redraws the screen, and no keys are taken while
# the terminal is too small; a stop from outside hands the terminal back
# and takes it again, also where the stop is ignored.  (The pace of the
# writes: writes.sh.)
. "$2/tests/platform/bios/terminal_e2e.sh"

# A line written before 3 s of work without output is on the screen during
# the work.
e2e_start "$E2E_DIR" "$TERMCHECK" silent
e2e_wait "BEFORE THE WORK" 10
e2e_screen | grep -q AFTER && e2e_fail "the line came only after the work"
e2e_wait AFTER 20
e2e_keys x
e2e_expect_exit 0

# A resize: too small shows a notice, big enough again redraws the screen.
e2e_start "$E2E_DIR" "$TERMCHECK" glyphs
e2e_wait READY
_e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait "Please make the terminal at least 80x25 (it is 70x20)."
_e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait READY
e2e_expect_row 14 "    └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧"
e2e_screen | grep -q "Please make" && e2e_fail "the notice stayed"
_e2e_tmux resize-window -t e2e -x 100 -y 40
e2e_wait READY
e2e_expect_row 20 "grey white field blink"
e2e_keys x
e2e_expect_exit 0

# Ending while too small (here by a signal; keys are not taken then): the
# screen's text comes out as plain lines, the prompt under them.
e2e_shell "$E2E_DIR" "$TERMCHECK" keys
e2e_wait KEYS
e2e_keys a
e2e_wait "key 1 1E61"
_e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait "Please make the terminal"
kill -TERM "$(cat "$E2E_DIR/pid")"
e2e_wait "PROMPT rc=143 modes=same"
e2e_expect_row 0 "KEYS"
e2e_expect_row 1 "key 1 1E61"
e2e_expect_row 2 "PROMPT rc=143 modes=same"
e2e_screen | grep -q "Please make" && e2e_fail "the notice stayed after the end"

# Keys typed while the notice is up are dropped, not taken blind: when the
# screen comes back the program is still at the same key wait.
e2e_start "$E2E_DIR" "$TERMCHECK" keys
e2e_wait KEYS
tty=$(e2e_display '#{pane_tty}')
_e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait "Please make the terminal at least 80x25 (it is 70x20)."
e2e_keys a Enter q
# The keys are in the terminal (the server has written them before it
# answers again) and the program has read them, still too small.
e2e_display '#{pane_pid}' > /dev/null
end=$((SECONDS + E2E_TIMEOUT))
until [ "$("$TERMCHECK" pending "$tty")" = 0 ]; do
    ((SECONDS <= end)) || e2e_fail "the keys were not read"
    sleep 0.05
done
_e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait KEYS
e2e_wait_gone "Please make"
e2e_keys b
e2e_wait "key 1 3062"
e2e_expect_row 1 "key 1 3062"
e2e_keys q
e2e_expect_exit 0

# raw_mode TTY yes|no: waits until TTY's modes are raw (yes) or not (no).
raw_mode() {
    local want=$1 end=$((SECONDS + E2E_TIMEOUT))
    while ((SECONDS <= end)); do
        if stty -F "$tty" -a | grep -q -- -icanon; then
            [ "$want" = yes ] && return 0
        else
            [ "$want" = no ] && return 0
        fi
        sleep 0.05
    done
    return 1
}
# state PID: the process state letter (T when stopped).
state() { awk '{ print $3 }' "/proc/$1/stat"; }

# kill -TSTP where the stop is ignored (an orphaned process group, as here
# under tmux without job control): the program goes on, in raw mode again
# with its screen redrawn; a -CONT changes nothing.
e2e_shell "$E2E_DIR" "$TERMCHECK" keys
e2e_wait KEYS
tty=$(e2e_display '#{pane_tty}')
pid=$(cat "$E2E_DIR/pid")
raw_mode yes || e2e_fail "not in raw mode"
e2e_keys a
e2e_wait "key 1 1E61"
kill -TSTP "$pid"
# A key typed while the handler hands the terminal back is flushed away
# with the modes: b is typed, a second apart, until one comes through (the
# handler is then done).  Left in normal modes, none would.
end=$((SECONDS + E2E_TIMEOUT))
until e2e_screen | grep -q "key 2 3062"; do
    ((SECONDS <= end)) || e2e_wait "key 2 3062" 0
    e2e_keys b
    typed=$(e2e_ms)
    until e2e_screen | grep -q "key 2 3062" || (($(e2e_ms) - typed > 1000)); do sleep 0.05; done
done
raw_mode yes || e2e_fail "the modes stayed normal after a stop that did not stop"
[ "$(state "$pid")" != T ] || e2e_fail "stopped"
e2e_expect_row 0 "KEYS"
e2e_expect_row 1 "key 1 1E61"
kill -CONT "$pid"
e2e_keys c
e2e_wait " 2E63"   # one b or more came through
e2e_keys q
e2e_wait "PROMPT rc=0 modes=same"

# A real stop, from an interactive shell with job control (without line
# editing, so that its prompt leaves the modes normal): the program stops
# and the shell takes over; the shell's fg continues it in raw mode with
# its screen redrawn.
e2e_start "$E2E_DIR" env PS1='SHELL> ' bash --norc --noprofile --noediting -i
e2e_wait "SHELL>"
tty=$(e2e_display '#{pane_tty}')
e2e_type "(echo \$BASHPID > '$E2E_DIR/pid'; exec '$TERMCHECK' keys)"
e2e_keys Enter
e2e_wait KEYS
pid=$(cat "$E2E_DIR/pid")
e2e_keys a
e2e_wait "key 1 1E61"
kill -TSTP "$pid"
e2e_wait Stopped
[ "$(state "$pid")" = T ] || e2e_fail "not stopped: state $(state "$pid")"
raw_mode no || e2e_fail "the modes stayed raw during the stop"
e2e_type fg
e2e_keys Enter
raw_mode yes || e2e_fail "the modes stayed normal after the stop"
e2e_keys b
e2e_wait "key 2 3062"
e2e_expect_row 0 "KEYS"
e2e_expect_row 1 "key 1 1E61"
e2e_screen | grep -q Stopped && e2e_fail "the screen was not redrawn"
e2e_keys q
e2e_wait "END keys"
exit 0
