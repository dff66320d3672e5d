#!/usr/bin/env bash
# The terminal device's long output goes out in few writes: 20000 lines
# scrolling in a window, traced by strace, give a write about every 50 ms,
# not one per character or line.
. "$2/tests/platform/bios/terminal_e2e.sh"
e2e_need_tool strace
strace -o /dev/null true 2>/dev/null || e2e_skip "strace cannot trace here"

export ASAN_OPTIONS=detect_leaks=0   # the leak check cannot run under strace
e2e_start "$E2E_DIR" strace -ttt -e trace=write -o "$E2E_DIR/trace" "$TERMCHECK" long 20000
e2e_wait "DONE 20000" 120
e2e_expect_row 20 "    line 20000 of the long output"
e2e_keys x
e2e_expect_exit 0
unset ASAN_OPTIONS
grep 'write(1,' "$E2E_DIR/trace" > "$E2E_DIR/writes"
writes=$(wc -l < "$E2E_DIR/writes")
read -r first last < <(awk 'NR == 1 { f = $1 } { l = $1 } END { print f, l }' "$E2E_DIR/writes")
bytes=$(awk -F'= ' '{ s += $NF } END { print s }' "$E2E_DIR/writes")
span_ms=$(awk -v f="$first" -v l="$last" 'BEGIN { printf "%d", (l - f) * 1000 }')
# At most one write per 20 ms of the run, plus the first and the ends.
limit=$((span_ms / 20 + 5))
[ "$writes" -le "$limit" ] || e2e_fail "$writes writes in $span_ms ms"
[ "$bytes" -lt 200000 ] || e2e_fail "$bytes bytes for 20000 lines"
# No pause between two writes much beyond the 50 ms.
gap=$(awk 'NR > 1 && NR < n { g = ($1 - p) * 1000; if (g > m) m = g } { p = $1 } END { printf "%d", m }' \
      n="$writes" "$E2E_DIR/writes")
[ "$gap" -lt 1000 ] || e2e_fail "$gap ms without a write during the output"
echo "20000 lines: $writes writes, $bytes bytes, $span_ms ms, longest gap $gap ms"
exit 0
