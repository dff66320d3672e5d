#!/usr/bin/env bash
# A real client: the round-trip fixture's export imported by khal (its own
# configuration, calendar folder and database in the test's directory) and
# listed year by year: every appointment's date, start and text.  Ends are
# not checked: khal gives an event without one a length of its own.  Then
# a calendar without appointments imports as well.
# Usage: khal.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"
e2e_need_tool khal

export HOME=$E2E_DIR/home XDG_CONFIG_HOME=$E2E_DIR/home/config XDG_DATA_HOME=$E2E_DIR/home/data
export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
mkdir -p "$HOME" "$E2E_DIR/khal/zol"
config=$E2E_DIR/khal/config
cat > "$config" <<CONFIG
[calendars]
[[zol]]
path = $E2E_DIR/khal/zol
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
[sqlite]
path = $E2E_DIR/khal/khal.db
CONFIG
khal_run() { timeout 300 khal -c "$config" "$@"; }

calendar_fixture "$fixture"
e2e_plain "$fixture" '' "$prog" --ics "$E2E_DIR/fixture.ics"
[ "$E2E_RC" = 0 ] || e2e_fail "--ics: exit code $E2E_RC $(cat "$E2E_DIR/err")"
khal_run import --batch -a zol "$E2E_DIR/fixture.ics" > "$E2E_DIR/import" 2>&1 ||
    e2e_fail "khal import failed: $(cat "$E2E_DIR/import")"

# DATE HH:MM TEXT, from the appointments the year files hold.
year_files agenda "$fixture" | sed -E 's/^([^ ]+ [0-9]{2}:[0-9]{2})(-[0-9]{2}:[0-9]{2})?( \* |    )/\1 /' |
    LC_ALL=C sort > "$E2E_DIR/want"
: > "$E2E_DIR/got"
for year in $(cut -c1-4 "$E2E_DIR/want" | sort -u); do
    khal_run list --once --format 'EVENT {start} {title}' "$year-01-01" "$year-12-31" > "$E2E_DIR/list" 2>&1 ||
        e2e_fail "khal list $year failed: $(cat "$E2E_DIR/list")"
    # Events of the year before that last into this one are listed too;
    # --once: those that pass midnight once, not on both days.
    sed -n "s/^EVENT \\($year-\\)/\\1/p" "$E2E_DIR/list" >> "$E2E_DIR/got"
done
LC_ALL=C sort -o "$E2E_DIR/got" "$E2E_DIR/got"
diff "$E2E_DIR/want" "$E2E_DIR/got" >&2 || e2e_fail "khal lists other appointments"

# A folder without year files: a calendar without events, accepted.
mkdir -p "$E2E_DIR/empty"
e2e_plain "$E2E_DIR/empty" '' "$prog" --ics "$E2E_DIR/empty.ics"
[ "$E2E_RC" = 0 ] || e2e_fail "empty --ics: exit code $E2E_RC"
grep -q "No year files" "$E2E_DIR/out" || e2e_fail "the empty folder does not say so"
khal_run import --batch -a zol "$E2E_DIR/empty.ics" > "$E2E_DIR/import" 2>&1 ||
    e2e_fail "khal refuses the empty calendar: $(cat "$E2E_DIR/import")"
/usr/bin/python3 -c 'import icalendar, sys; icalendar.Calendar.from_ical(open(sys.argv[1], "rb").read())' \
    "$E2E_DIR/empty.ics" || e2e_fail "python3-icalendar refuses the empty calendar"
echo "calendar e2e khal: ok"
