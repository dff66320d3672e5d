#!/usr/bin/env bash
# Benchmark of the calendar's export: FILES (50) year files of PER_FILE
# (2,000) appointments each, 100,000 in all, written by the tests' own
# writer (tests/calendar/year_files.py).  Prints the time of reading the
# same files with cat, of the agenda (to /dev/null) and of --ics, with
# appointments per second and the peak memory of each; then the export's
# peak memory over a tenth of the files, which must not be smaller by more
# than a little: memory may not grow with the number of year files.
# Usage: bench/calendar.sh   (FILES and PER_FILE in the environment make a
# smaller run)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
. "$root/tests/e2e/lib.sh"

FILES=${FILES:-50} PER_FILE=${PER_FILE:-2000}
make_files() {   # FOLDER COUNT: COUNT year files from 2000 on
    /usr/bin/python3 - "$root/tests/calendar/year_files.py" "$1" "$2" "$PER_FILE" <<'PY' || exit 1
import datetime, importlib.util, os, sys
spec = importlib.util.spec_from_file_location("year_files", sys.argv[1])
year_files = importlib.util.module_from_spec(spec)
spec.loader.exec_module(year_files)
folder, count, per_file = sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
for year in range(2000, 2000 + count):
    first = datetime.date(year, 1, 1)
    entries = [(first + datetime.timedelta(days=i % 365), (i * 7) % 1440, 0, i % 5 == 0,
                b"Appointment %d of %d" % (i, year)) for i in range(per_file)]
    year_files.year_file(os.path.join(folder, "AP%04d.ZOL" % year), year, entries)
PY
}
run() {   # NAME COMMAND...: the time in ms and the peak memory in KiB
    local name=$1 t0
    shift
    t0=$(e2e_ms)
    "$tools/posttidy_rusage" "$E2E_DIR/$name.rss" "$@" > /dev/null || e2e_fail "$name failed"
    echo "$(($(e2e_ms) - t0)) $(cat "$E2E_DIR/$name.rss")"
}

all=$E2E_DIR/all few=$E2E_DIR/few
mkdir -p "$all" "$few"
make_files "$all" "$FILES"
make_files "$few" $(((FILES + 9) / 10))
export DOSDRIVE_C=$E2E_DIR
n=$((FILES * PER_FILE))
echo "folder: $FILES year files, $n appointments, $(du -sk "$all" | cut -f1) KiB"

cd "$all" || exit 1
read -r cat_ms cat_rss <<< "$(run cat sh -c 'cat AP*.ZOL')"
read -r list_ms list_rss <<< "$(run agenda "$bin/zol-calendar")"
read -r ics_ms ics_rss <<< "$(run ics "$bin/zol-calendar" --ics "$E2E_DIR/all.ics")"
[ "$(grep -c '^BEGIN:VEVENT' "$E2E_DIR/all.ics")" = "$n" ] || e2e_fail "the export does not hold $n events"
cd "$few" || exit 1
read -r few_ms few_rss <<< "$(run few "$bin/zol-calendar" --ics "$E2E_DIR/few.ics")"

per_s() { awk -v n="$1" -v ms="$2" 'BEGIN { printf "%d\n", (ms > 0 ? n * 1000 / ms : 0) }'; }
echo "cat of the year files: $(bench_secs "$cat_ms") s, peak memory $cat_rss KiB"
echo "agenda: $(bench_secs "$list_ms") s, $(per_s "$n" "$list_ms") appointments/s, peak memory $list_rss KiB"
echo "--ics: $(bench_secs "$ics_ms") s, $(per_s "$n" "$ics_ms") appointments/s, peak memory $ics_rss KiB" \
    "($(du -k "$E2E_DIR/all.ics" | cut -f1) KiB written)"
echo "ratio --ics / cat: $(bench_ratio "$ics_ms" "$cat_ms")"
echo "--ics over $(((FILES + 9) / 10)) files: peak memory $few_rss KiB; over $FILES: $ics_rss KiB"
# One year file in memory at a time, one event serialized at a time.
((ics_rss <= few_rss + few_rss / 5 + 1024)) || e2e_fail "the export's memory grows with the year files"
