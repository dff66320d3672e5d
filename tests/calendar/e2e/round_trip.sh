#!/usr/bin/env bash
# The fixture's year files read back: the agenda and the counts are what
# year_files.py reads from the bytes itself; the export parsed by
# python3-icalendar holds every appointment (date, time, end, text,
# marked); a second export gives the same bytes.
# Usage: round_trip.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"
/usr/bin/python3 -c 'import icalendar' 2>/dev/null || e2e_skip "python3-icalendar is not installed"

calendar_fixture "$fixture"
year_files agenda "$fixture" > "$E2E_DIR/want_agenda"
year_files counts "$fixture" > "$E2E_DIR/want_counts"
[ "$(wc -l < "$E2E_DIR/want_agenda")" -gt 700 ] || e2e_fail "the fixture is too small"

e2e_plain "$fixture" '' "$prog"
[ "$E2E_RC" = 0 ] || e2e_fail "agenda: exit code $E2E_RC $(cat "$E2E_DIR/err")"
diff "$E2E_DIR/want_agenda" "$E2E_DIR/out" >&2 || e2e_fail "the agenda differs"

e2e_plain "$fixture" '' "$prog" --count
[ "$E2E_RC" = 0 ] || e2e_fail "--count: exit code $E2E_RC"
diff "$E2E_DIR/want_counts" "$E2E_DIR/out" >&2 || e2e_fail "the counts differ"

# The limits, by the appointment's date: year_files.py's agenda cut by date.
for row in "--year 2024|^2024-" "--from 2030-03-14 --to 2030-12-31|^2030-" \
           "--from 2079-12-30|^2079-12-(30|31)" "--to 1990-03-05|^1990-03-05"; do
    IFS='|' read -r opts pattern <<< "$row"
    # shellcheck disable=SC2086
    e2e_plain "$fixture" '' "$prog" $opts
    [ "$E2E_RC" = 0 ] || e2e_fail "$opts: exit code $E2E_RC"
    grep -E "$pattern" "$E2E_DIR/want_agenda" | diff - "$E2E_DIR/out" >&2 || e2e_fail "$opts: the agenda differs"
done

e2e_plain "$fixture" '' "$prog" --ics "$E2E_DIR/one.ics" --log "$E2E_DIR/log"
[ "$E2E_RC" = 0 ] || e2e_fail "--ics: exit code $E2E_RC $(cat "$E2E_DIR/err")"
year_files ics "$E2E_DIR/one.ics" "$fixture" || e2e_fail "the export does not hold the appointments"
n=$(wc -l < "$E2E_DIR/want_agenda")
files=$(ls "$fixture" | grep -c '^AP[0-9]*\.ZOL$')
[ "$(tail -1 "$E2E_DIR/log" | sed 's/^.* end: //')" = "exit code 0; appointments $n, files read $files, files skipped 0, lists cut 0" ] ||
    e2e_fail "the log ends: $(tail -1 "$E2E_DIR/log")"
[ "$(stat -c %a "$E2E_DIR/one.ics")" = 600 ] || e2e_fail "a new export is not mode 0600"

chmod 640 "$E2E_DIR/one.ics"
e2e_plain "$fixture" '' "$prog" --ics "$E2E_DIR/two.ics"
e2e_expect_bytes "$E2E_DIR/one.ics" "$E2E_DIR/two.ics"
e2e_plain "$fixture" '' "$prog" --ics "$E2E_DIR/one.ics"
e2e_expect_bytes "$E2E_DIR/two.ics" "$E2E_DIR/one.ics"
[ "$(stat -c %a "$E2E_DIR/one.ics")" = 640 ] || e2e_fail "the export did not keep the target's mode"
echo "calendar e2e round trip: ok"
