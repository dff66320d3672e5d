# The fixture of the calendar end-to-end tests (e2e/*.sh here): a folder
# mapped as drive C:, filled by year_files.py (old month files that calmove
# converts, and a year file built directly).  Source this after
# tests/e2e/lib.sh, with bin and src set (the test's arguments).
#
#   calendar_fixture DIR     the fixture's year files in DIR
#   year_files ARG...        /usr/bin/python3 year_files.py ARG...

prog=$bin/zol-calendar
fixture=$E2E_DIR/c
mkdir -p "$fixture"
export DOSDRIVE_C=$fixture

# The locale the lines are compared in, whatever the caller has.
export LANG=C.UTF-8
unset LC_ALL LC_CTYPE

year_files() { /usr/bin/python3 "$src/tests/calendar/year_files.py" "$@"; }

calendar_fixture() {
    mkdir -p "$1"
    year_files fixture "$1" || e2e_fail "year_files.py fixture failed"
    e2e_plain "$1" '' "$bin/zol-calmove" --yes
    [ "$E2E_RC" = 0 ] || e2e_fail "calmove: exit code $E2E_RC $(cat "$E2E_DIR/err")"
    rm -f "$1"/AP??????.ZOL
}
