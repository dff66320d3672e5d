#!/usr/bin/env bash
# calmove --new-only over a folder converted before: progress lines only
# for the appointments this run stores (the dry run the same), each file's
# heading only before its first one; duplicates and month files with
# nothing new are counted in the log's last line, not listed.  Quiet, a
# night with nothing new is silent.  posttidy has no such option.
# Usage: new_only.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"

dir=$E2E_DIR/c/ZOL/ANNA
mkdir -p "$dir"
e2e_old_month "$dir/AP011989.ZOL" 1989-01-05 "9:00 Dentist" "10:30 Board"
e2e_old_month "$dir/AP021989.ZOL" 1989-02-05 "11:00 Lunch"
calmove() { e2e_plain "$dir" '' env DOSDRIVE_C="$E2E_DIR/c" "$bin/zol-calmove" --yes "$@"; }
calmove
[ "$E2E_RC" = 0 ] || e2e_fail "first run: exit code $E2E_RC: $(cat "$E2E_DIR/err")"

# January gains one appointment, March is new, February stays as it was.
e2e_old_month "$dir/AP011989.ZOL" 1989-01-05 "9:00 Dentist" "10:30 Board" "14:00 Tea"
e2e_old_month "$dir/AP031989.ZOL" 1989-03-07 "8:15 Train"
want="Converting file: AP011989.ZOL
   1-05-1989 14:00 'Tea'
Converting file: AP031989.ZOL
   3-07-1989  8:15 'Train'"
counts="not stored: no time 0, duplicate 3, outside the year 0, files converted before 1, error lines 0"
for dry in --dry-run ""; do
    log=$E2E_DIR/run$dry.log
    calmove --new-only --log "$log" $dry
    [ "$E2E_RC" = 0 ] || e2e_fail "--new-only $dry: exit code $E2E_RC: $(cat "$E2E_DIR/err")"
    got=$(sed -n '/^ZOL Appointment Convert/,/^Hit any key/p' "$E2E_DIR/out" | sed '1d;$d' | grep -v '^Dry run')
    [ "$got" = "$want" ] || e2e_fail "--new-only $dry: the lines:
$got"
    stored="appointments stored 2"
    [ -n "$dry" ] && stored="appointments to store 2"
    tail -1 "$log" | grep -qF "end: exit code 0; $stored, $counts" ||
        e2e_fail "--new-only $dry: last line: $(tail -1 "$log")"
done

# Nothing new: a quiet night writes not a byte.
calmove --new-only --quiet --log "$E2E_DIR/quiet.log"
[ "$E2E_RC" = 0 ] && [ ! -s "$E2E_DIR/out" ] && [ ! -s "$E2E_DIR/err" ] ||
    e2e_fail "quiet, nothing new: exit code $E2E_RC: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
tail -1 "$E2E_DIR/quiet.log" | grep -qF "appointments stored 0, not stored: no time 0, duplicate 5, outside the year 0, files converted before 3," ||
    e2e_fail "quiet, nothing new: last line: $(tail -1 "$E2E_DIR/quiet.log")"

e2e_plain "$dir" '' env DOSDRIVE_C="$E2E_DIR/c" "$bin/zol-posttidy" --yes --new-only
[ "$E2E_RC" = 2 ] && grep -qF "zol-posttidy: --new-only: this program lists no appointments" "$E2E_DIR/err" ||
    e2e_fail "posttidy --new-only: exit code $E2E_RC: $(cat "$E2E_DIR/err")"
echo "calmove e2e new_only: ok"
