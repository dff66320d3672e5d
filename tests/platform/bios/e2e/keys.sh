#!/usr/bin/env bash
# The terminal device delivers BIOS key codes for the bytes that terminals
# send; unknown sequences vanish whole; a lone ESC is ESC within moments.
. "$2/tests/platform/bios/terminal_e2e.sh"

e2e_start "$E2E_DIR" "$TERMCHECK" keys
e2e_wait KEYS
n=0
# expect CODE: the next key shown is CODE.
expect() {
    n=$((n + 1))
    e2e_wait "key $n $1" 10
}
# hex CODE BYTE...: the raw bytes, sent at once, give the key CODE.
hex() {
    local code=$1; shift
    e2e_keys -H "$@"
    expect "$code"
}

hex 1C0D 0d
hex 011B 1b
hex 0E08 7f
hex 0E08 08
hex 0F09 09
hex 2E03 03
hex 1E61 61
hex 1E41 41
hex 3920 20
hex 4800 1b 5b 41
hex 5000 1b 4f 42
hex 4B00 1b 5b 44
hex 4D00 1b 5b 31 3b 35 43
hex 4700 1b 4f 48
hex 4700 1b 5b 48
hex 4700 1b 5b 31 7e
hex 4700 1b 5b 37 7e
hex 4F00 1b 4f 46
hex 4F00 1b 5b 46
hex 4F00 1b 5b 34 7e
hex 4F00 1b 5b 38 7e
hex 5200 1b 5b 32 7e
hex 5300 1b 5b 33 7e
hex 4900 1b 5b 35 7e
hex 5100 1b 5b 36 7e
hex 3B00 1b 4f 50
hex 3E00 1b 4f 53
hex 3B00 1b 5b 5b 41
hex 3F00 1b 5b 5b 45
hex 3F00 1b 5b 31 35 7e
hex 4400 1b 5b 32 31 7e
hex 4700 1b 5b 31 3b 32 48

# Unknown sequences (F12, a private report, an Alt chord) leave nothing
# behind: the next key is the next one shown.
e2e_keys -H 1b 5b 32 34 7e 1b 5b 3f 36 63 1b 78 7a
expect 2C7A

# UTF-8 text: é and ─ are in code page 437, the euro sign is not; the
# glyphs of control codes (← would be ESC, ♪ Enter) are no keys.
e2e_type "é€←♪♥◘⌂─"
expect 0082
expect 00C4

# tmux's own keys, as a user's terminal sends them through tmux.
for k in "Up 4800" "Down 5000" "Left 4B00" "Right 4D00" "Home 4700" "End 4F00" \
         "IC 5200" "DC 5300" "PPage 4900" "NPage 5100" "F1 3B00" "F5 3F00" \
         "F10 4400" "BSpace 0E08" "Tab 0F09" "Enter 1C0D" "C-c 2E03" "Escape 011B"; do
    set -- $k
    e2e_keys "$1"
    expect "$2"
done

# A lone ESC comes through at once, not held back for a sequence, and the
# key after it is not swallowed.  Measured from the send to the screen,
# which polls every 50 ms; the device waits 50 ms for a sequence's rest.
# The best of five tries each: a busy machine's pause in one try is not
# the device's, a device that holds ESC back holds it every time.
# took KEY CODE: the milliseconds from sending KEY to CODE on the screen.
took() {
    local start
    start=$(e2e_ms)
    e2e_keys "$1"
    expect "$2"
    ms=$(($(e2e_ms) - start))
}
plain= lone=
for _ in 1 2 3 4 5; do
    took y 1579
    [ -z "$plain" ] || ((ms < plain)) && plain=$ms
    took Escape 011B
    [ -z "$lone" ] || ((ms < lone)) && lone=$ms
done
((lone < plain + 400)) || e2e_fail "a lone ESC took $lone ms at best, a letter $plain ms"
e2e_keys x
expect 2D78

# Ctrl-C is a key: the program is still there.
e2e_keys C-c
expect 2E03
e2e_keys q
e2e_expect_exit 0
exit 0
