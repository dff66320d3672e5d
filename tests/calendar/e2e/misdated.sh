#!/usr/bin/env bash
# A year file whose header is of another year: one error line naming the
# file and both years, exit code 3, none of its appointments listed, so
# that the year it claims is not listed twice.  40 hard-linked names of one
# such 4 MiB file: memory stays that of one file (peak under 64 MB) and the
# run takes no longer than three times 40 well-dated files of that size.
# Usage: misdated.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"
[ -x /usr/bin/time ] || e2e_skip "GNU time is not installed"

# AP2031.ZOL claims 2050, which has a file of its own: a second name of it.
year_files big "$fixture/AP2050.ZOL" 2050
ln "$fixture/AP2050.ZOL" "$fixture/AP2031.ZOL"
e2e_plain "$fixture" '' "$prog" --count
[ "$E2E_RC" = 3 ] || e2e_fail "misdated: exit code $E2E_RC"
e2e_expect_lines "$E2E_DIR/out" "  ERROR: file AP2031.ZOL is dated 2050, not 2031; not read" \
    "2050: 64970 appointments on 365 days, 0 marked" "2051: 178 appointments on 1 day, 0 marked"
grep -qF "zol-calendar: $fixture/AP2031.ZOL: file is dated 2050, not 2031; not read" "$E2E_DIR/err" ||
    e2e_fail "no error line on standard error: $(cat "$E2E_DIR/err")"
# One of each, in the singular.
mkdir -p "$E2E_DIR/one"
year_files texts "$E2E_DIR/one" 4f6e65
e2e_plain "$E2E_DIR/one" '' "$prog" --count
e2e_expect_lines "$E2E_DIR/out" "2030: 1 appointment on 1 day, 0 marked"

# Peak memory (kB) and time (ms) of --count over a folder; a sanitized
# build's quarantine of freed blocks is none of the program's memory.
measure() {
    local t0
    t0=$(e2e_ms)
    (cd "$1" && ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0 /usr/bin/time -f %M -o "$E2E_DIR/rss" "$prog" --count > "$E2E_DIR/out" 2> "$E2E_DIR/err")
    E2E_RC=$?
    MS=$(($(e2e_ms) - t0))
    RSS=$(tail -1 "$E2E_DIR/rss")
}
mkdir -p "$E2E_DIR/linked" "$E2E_DIR/dated"
year_files big "$E2E_DIR/linked/AP2031.ZOL" 2090
for year in $(seq 2032 2070); do ln "$E2E_DIR/linked/AP2031.ZOL" "$E2E_DIR/linked/AP$year.ZOL"; done
for year in $(seq 2031 2070); do year_files big "$E2E_DIR/dated/AP$year.ZOL" "$year"; done

measure "$E2E_DIR/linked"
linked_ms=$MS
[ "$E2E_RC" = 3 ] || e2e_fail "40 names: exit code $E2E_RC"
[ "$(grep -c 'is dated 2090, not' "$E2E_DIR/out")" = 40 ] || e2e_fail "40 names: not 40 error lines"
grep -q '^No appointments$' "$E2E_DIR/out" || e2e_fail "40 names: appointments listed"
((RSS < 64 * 1024)) || e2e_fail "40 names: peak memory $RSS kB"
measure "$E2E_DIR/dated"
[ "$E2E_RC" = 0 ] || e2e_fail "40 dated files: exit code $E2E_RC $(cat "$E2E_DIR/err")"
[ "$(awk '/^2[0-9]*: /{n += $2} END {print n}' "$E2E_DIR/out")" = $((40 * 65148)) ] ||
    e2e_fail "40 dated files: the counts $(cat "$E2E_DIR/out")"
((RSS < 64 * 1024)) || e2e_fail "40 dated files: peak memory $RSS kB"
# A second apart on a loaded machine is no fault of the program's.
((linked_ms <= 3 * MS + 1000)) || e2e_fail "40 names: $linked_ms ms, 40 dated files $MS ms"
echo "calendar e2e misdated: ok (40 names: $linked_ms ms, dated: $MS ms, peak $RSS kB)"
