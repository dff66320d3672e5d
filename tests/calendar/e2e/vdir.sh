#!/usr/bin/env bash
# --vdir DIR: DIR/NAME/UID.ics, one calendar of one event each (CR LF lines,
# the UID its file's name), which khal (its own configuration) lists as the
# agenda.  A re-export: an event changed only in its DTSTAMP keeps its file
# (inode and time), a changed one is replaced, a gone one removed; a file
# the program did not write stays, also one named like an event of ours.
# A folder without year files gets no vdir folder.
# Usage: vdir.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"

out=$E2E_DIR/vdir
mkdir -p "$out" "$fixture/ANNA" "$fixture/EMPTY"
year_files texts "$fixture/ANNA" 41 42 43 44
# Every file: one VEVENT whose UID is the file's name, lines in CR LF only.
vdir_check() {
    /usr/bin/python3 - "$1" "${foreign:-}" <<'PY' || e2e_fail "the vdir's files are not one event each"
import glob, os, re, sys
for path in glob.glob(os.path.join(sys.argv[1], "*@zol-calendar.ics")):
    if os.path.basename(path) == sys.argv[2]:
        continue
    b = open(path, "rb").read()
    assert re.fullmatch(rb"([^\r\n]{0,75}\r\n)+", b), path
    assert b.count(b"BEGIN:VEVENT\r\n") == 1, path
    assert b"\r\nUID:" + os.path.basename(path)[:-4].encode() + b"\r\n" in b, path
PY
}
looks() { (cd "$1" && stat -c '%n %i %.9Y' -- *.ics | LC_ALL=C sort); }

e2e_plain "$fixture" '' "$prog" --vdir "$out" ANNA EMPTY
[ "$E2E_RC" = 0 ] || e2e_fail "--vdir: exit code $E2E_RC $(cat "$E2E_DIR/err")"
e2e_expect_folder "$out" "ANNA "
e2e_expect_lines "$E2E_DIR/out" "Written: $out/ANNA/ (4 written, 0 unchanged, 0 removed)"
[ "$(ls "$out/ANNA" | wc -l)" = 4 ] || e2e_fail "not 4 files: $(ls "$out/ANNA")"
vdir_check "$out/ANNA"

# A user's own event, a file named like one of ours that is not, a note.
printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:phone-1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' > "$out/ANNA/phone-1.ics"
name=$(cd "$out/ANNA" && ls | grep -m1 '@zol-calendar')
foreign=${name/-1@/-9@}
printf 'BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:other\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n' > "$out/ANNA/$foreign"
echo note > "$out/ANNA/notes.txt"
looks "$out/ANNA" > "$E2E_DIR/looks"
# The same appointments, their year file written again: new DTSTAMPs only.
year_files texts "$fixture/ANNA" 41 42 43 44
touch -d '2026-01-01 12:00' "$fixture/ANNA/AP2030.ZOL"
e2e_plain "$fixture" '' "$prog" --vdir "$out" ANNA
[ "$E2E_RC" = 0 ] || e2e_fail "unchanged: exit code $E2E_RC $(cat "$E2E_DIR/err")"
e2e_expect_lines "$E2E_DIR/out" "Written: $out/ANNA/ (0 written, 4 unchanged, 0 removed)"
looks "$out/ANNA" | diff "$E2E_DIR/looks" - >&2 || e2e_fail "unchanged events' files were touched"

# One kept (41), one changed in its end, two gone, one new.
/usr/bin/python3 - "$fixture/ANNA/AP2030.ZOL" <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
# the second appointment (record 4: day record 3, appointment 4) ends at 11:00
o = 1024 + 3 * 64
b[o + 12], b[o + 13] = 0, 11
open(sys.argv[1], "wb").write(bytes(b))
PY
/usr/bin/python3 - "$fixture/ANNA" <<PY
import sys
sys.path.insert(0, "$src/tests/calendar")
import year_files, datetime
d = datetime.date
year_files.year_file(sys.argv[1] + "/AP2031.ZOL", 2031, [(d(2031, 5, 1), 600, 0, False, b"New")])
PY
/usr/bin/python3 - "$fixture/ANNA/AP2030.ZOL" <<'PY'
import sys
b = bytearray(open(sys.argv[1], "rb").read())
# 3 and 4 January lose their day records from the index
for day in (2, 3):
    b[14 + 2 * day:16 + 2 * day] = b"\0\0"
open(sys.argv[1], "wb").write(bytes(b))
PY
e2e_plain "$fixture" '' "$prog" --vdir "$out" ANNA
[ "$E2E_RC" = 0 ] || e2e_fail "changed: exit code $E2E_RC $(cat "$E2E_DIR/err")"
e2e_expect_lines "$E2E_DIR/out" "Written: $out/ANNA/ (2 written, 1 unchanged, 2 removed)"
[ "$(grep -c ' ' <(looks "$out/ANNA" | grep -Fxf "$E2E_DIR/looks"))" = 3 ] ||
    e2e_fail "not only the unchanged event's file and the foreign ones kept their looks:
$(looks "$out/ANNA")"
for f in phone-1.ics "$foreign" notes.txt; do [ -f "$out/ANNA/$f" ] || e2e_fail "$f was removed"; done
grep -q '^DTEND:20300102T110000' "$out"/ANNA/20300102T*.ics || e2e_fail "the changed end is not there"
grep -q '^SUMMARY:New' "$out"/ANNA/20310501T*.ics || e2e_fail "the new event is not there"
vdir_check "$out/ANNA"

# khal with the vdir as its calendar lists the agenda of the round-trip
# fixture, year by year.
if command -v khal > /dev/null; then
    export HOME=$E2E_DIR/home XDG_CONFIG_HOME=$E2E_DIR/home/config XDG_DATA_HOME=$E2E_DIR/home/data
    export LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC
    mkdir -p "$HOME" "$E2E_DIR/big"
    calendar_fixture "$E2E_DIR/big"
    e2e_plain "$E2E_DIR/big" '' "$prog" --vdir "$out"
    [ "$E2E_RC" = 0 ] || e2e_fail "--vdir of the fixture: exit code $E2E_RC $(cat "$E2E_DIR/err")"
    cat > "$E2E_DIR/khal.conf" <<CONFIG
[calendars]
[[zol]]
path = $out/big
type = calendar
[locale]
timeformat = %H:%M
dateformat = %Y-%m-%d
longdateformat = %Y-%m-%d
datetimeformat = %Y-%m-%d %H:%M
longdatetimeformat = %Y-%m-%d %H:%M
[sqlite]
path = $E2E_DIR/khal.db
CONFIG
    year_files agenda "$E2E_DIR/big" |
        sed -E 's/^([^ ]+ [0-9]{2}:[0-9]{2})(-[0-9]{2}:[0-9]{2})?( \* |    )/\1 /' | LC_ALL=C sort > "$E2E_DIR/want"
    : > "$E2E_DIR/got"
    for year in $(cut -c1-4 "$E2E_DIR/want" | sort -u); do
        timeout 300 khal -c "$E2E_DIR/khal.conf" list --once --format 'EVENT {start} {title}' \
            "$year-01-01" "$year-12-31" > "$E2E_DIR/list" 2>&1 || e2e_fail "khal list $year: $(cat "$E2E_DIR/list")"
        sed -n "s/^EVENT \\($year-\\)/\\1/p" "$E2E_DIR/list" >> "$E2E_DIR/got"
    done
    LC_ALL=C sort -o "$E2E_DIR/got" "$E2E_DIR/got"
    diff "$E2E_DIR/want" "$E2E_DIR/got" >&2 || e2e_fail "khal lists other appointments than the agenda"
else
    echo "khal is not installed: its part is left out"
fi
echo "calendar e2e vdir: ok"
