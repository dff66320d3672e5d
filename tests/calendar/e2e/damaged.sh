#!/usr/bin/env bash
# Damaged year files, one case a row: AP2031.ZOL damaged between two sound
# files.  Each run ends within its limit of processor time with exit code
# 3, an error line naming the file (and the date of a list it cuts), what
# the damaged file still holds, both sound files, and the log's counts.
# Usage: damaged.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"

limit_ms=10000
before="2030-06-01 12:00    Before the damage"
after="2032-06-01 12:00    After the damage"
first="2031-01-02 08:00    First"
second="2031-01-02 09:00    Second"
sound="2031-01-03 09:00    Sound day"

# case | the error line's words | AP2031.ZOL's lines shown | appointments,
# files read, skipped, lists cut
cases=(
    "loop|damaged on 2031-01-02 (record 4): a list loops|$first;$second;$sound|5 3 0 1"
    "past the end|damaged on 2031-01-02 (record 999): a list leads past the records|$first;$sound|4 3 0 1"
    "appointment magic|damaged on 2031-01-02 (record 5): a list leads to no appointment record|$first;$sound|4 3 0 1"
    "day magic|damaged on 2031-01-02 (record 3): the day index leads to no day record|$sound|3 3 0 1"
    "day mismatch|damaged on 2031-01-02 (record 5): a record names another day|$first;$second;$sound|5 3 0 0"
    "truncated|damaged on 2031-01-02 (record 5): a list leads past the records|$first;$sound|4 3 0 1"
    "chain|damaged on 2031-01-02 (record 4): a list loops|$sound|60003 3 0 1"
    "file magic|is not a year file||2 2 1 0"
    "misdated year|is dated 2032, not 2031; not read||2 2 1 0"
    "misdated first day|begins 2032-01-01, not 2031-01-01; not read||2 2 1 0"
    "too large|is larger than a year file can be||2 2 1 0"
    "sparse|is larger than a year file can be||2 2 1 0"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name error lines want <<< "$row"
    rm -rf "$fixture" "$E2E_DIR/log" && mkdir -p "$fixture"
    year_files damaged "$fixture" "$name"
    # The run's processor time (user and system, its children's too), not
    # the clock's: a busy machine does not make a sound run late.
    TIMEFORMAT='%3U %3S'
    { time e2e_plain "$fixture" '' "$prog" --log "$E2E_DIR/log"; } 2> "$E2E_DIR/cpu"
    read -r user system < "$E2E_DIR/cpu"
    ms=$((10#${user/./} + 10#${system/./}))
    ((ms < limit_ms)) || e2e_fail "$name: $ms ms of processor time"
    [ "$E2E_RC" = 3 ] || e2e_fail "$name: exit code $E2E_RC $(cat "$E2E_DIR/err")"
    grep -F "AP2031.ZOL" "$E2E_DIR/out" | grep -qF "$error" ||
        e2e_fail "$name: no error line '$error':
$(cat "$E2E_DIR/out")"
    IFS=';' read -r -a shown <<< "$lines"
    want_lines=("$before")
    for l in "${shown[@]}"; do [ -n "$l" ] && want_lines+=("$l"); done
    want_lines+=("$after")
    e2e_expect_lines "$E2E_DIR/out" "${want_lines[@]}"
    [ "$name" = chain ] && { [ "$(grep -c '^2031-01-02 10:00    Chain$' "$E2E_DIR/out")" = 60000 ] ||
        e2e_fail "chain: not every appointment of the chain"; }
    read -r n read skipped cut <<< "$want"
    tail -1 "$E2E_DIR/log" | grep -qF "exit code 3; appointments $n, files read $read, files skipped $skipped, lists cut $cut" ||
        e2e_fail "$name: the log ends $(tail -1 "$E2E_DIR/log")"
done
echo "calendar e2e damaged: ok"
