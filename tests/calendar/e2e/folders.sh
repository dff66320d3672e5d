#!/usr/bin/env bash
# Runs over several folders.  --users with --ics DIR: one NAME.ics a user,
# NAME made a safe file name and numbered where two meet (letter case
# aside), each holding that user's appointments; the user base's own
# directory only where it has year files.  FOLDER operands: the heading of
# each, NAME the folder's last part.  Usage errors touch nothing.
# Usage: folders.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calendar/calendar_e2e.sh"

zol=$fixture/ZOL
out=$E2E_DIR/out.d
mkdir -p "$zol/ANNA" "$zol/BERT" "$zol/AB" "$zol/AC" "$zol/AD" "$out"
year_files texts "$zol/ANNA" 416e6e61
year_files texts "$zol/AB" 412f42
year_files texts "$zol/AC" 412042 412042
year_files texts "$zol/AD" 616e6e61
{
    e2e_userbase_header old 6
    for u in 'ANNA|C:\ZOL\ANNA\' 'BERT|C:\ZOL\BERT\' 'A/B|C:\ZOL\AB\' 'A B|C:\ZOL\AC\' \
             'anna|C:\ZOL\AD\' '..|C:\ZOL\AD\'; do
        e2e_user_record "${u%%|*}" "${u#*|}"
    done
} > "$zol/ZOL.USR"

e2e_plain "$fixture" '' "$prog" --users 'C:\ZOL' --ics "$out" --log "$E2E_DIR/log"
[ "$E2E_RC" = 0 ] || e2e_fail "--users: exit code $E2E_RC $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
e2e_expect_folder "$out" "ANNA.ics A_B-2.ics A_B.ics BERT.ics _..ics anna-2.ics "
for f in "A_B.ics|AC" "A_B-2.ics|AB" "ANNA.ics|ANNA" "BERT.ics|BERT" "anna-2.ics|AD" "_..ics|AD"; do
    year_files ics "$out/${f%%|*}" "$zol/${f#*|}" > /dev/null || e2e_fail "${f%%|*} does not hold ${f#*|}'s appointments"
done
grep -q "No year files" "$E2E_DIR/out" || e2e_fail "BERT's folder does not say it has no year files"
# One folder's UIDs are not another's: only anna-2 and _. share AD's.
[ -z "$(cat "$out"/[AB]*.ics "$out/anna-2.ics" | grep '^UID:' | sort | uniq -d)" ] ||
    e2e_fail "UIDs repeat across calendars"
cmp -s <(grep '^UID:' "$out/anna-2.ics") <(grep '^UID:' "$out/_..ics") ||
    e2e_fail "two names of one folder give other UIDs"
grep -q '^X-WR-CALNAME:A B' "$out/A_B.ics" || e2e_fail "A_B.ics is not called A B"
grep '^UID:' "$out/ANNA.ics" > "$E2E_DIR/anna.uids"
tail -1 "$E2E_DIR/log" | grep -qF "appointments 6, files read 5, files skipped 0, lists cut 0" ||
    e2e_fail "the log ends $(tail -1 "$E2E_DIR/log")"

# With year files of its own, the user base's directory has its calendar too.
year_files texts "$zol" 5a4f4c
rm -f "$out"/*
e2e_plain "$fixture" '' "$prog" --users 'C:\ZOL' --ics "$out"
[ "$E2E_RC" = 0 ] || e2e_fail "--users, ZOL's own year files: exit code $E2E_RC"
e2e_expect_folder "$out" "ANNA.ics A_B-2.ics A_B.ics BERT.ics ZOL.ics _..ics anna-2.ics "
year_files ics "$out/ZOL.ics" "$zol" > /dev/null || e2e_fail "ZOL.ics does not hold the directory's appointments"

# FOLDER operands: a heading each, NAME the folder's last part.
rm -f "$out"/*
e2e_plain "$zol" '' "$prog" --ics "$out" ANNA AB
[ "$E2E_RC" = 0 ] || e2e_fail "FOLDERs: exit code $E2E_RC"
e2e_expect_lines "$E2E_DIR/out" "Folder $zol/ANNA as C:\\ZOL\\ANNA" "Folder $zol/AB as C:\\ZOL\\AB"
e2e_expect_folder "$out" "AB.ics ANNA.ics "
# The same UIDs as the --users run's; the calendar called by the folder.
cmp -s "$E2E_DIR/anna.uids" <(grep '^UID:' "$out/ANNA.ics") || e2e_fail "a folder run gives other UIDs"
grep -q '^X-WR-CALNAME:AB' "$out/AB.ics" || e2e_fail "AB.ics is not called AB"
# A user renamed in the user base: a new NAME, the same UIDs.
{
    e2e_userbase_header old 1
    e2e_user_record 'Anna Schmidt' 'C:\ZOL\ANNA\'
} > "$zol/ZOL.USR"
rm -f "$out"/*
e2e_plain "$fixture" '' "$prog" --users 'C:\ZOL' --ics "$out"
[ "$E2E_RC" = 0 ] || e2e_fail "renamed user: exit code $E2E_RC"
cmp -s "$E2E_DIR/anna.uids" <(grep '^UID:' "$out/Anna_Schmidt.ics") || e2e_fail "a renamed user's UIDs change"
grep -q '^X-WR-CALNAME:Anna Schmidt' "$out/Anna_Schmidt.ics" || e2e_fail "the calendar is not called Anna Schmidt"
e2e_plain "$zol" '' "$prog" ANNA AB
e2e_expect_lines "$E2E_DIR/out" "Folder $zol/ANNA as C:\\ZOL\\ANNA" "2030-01-01 10:00    Anna" \
    "Folder $zol/AB as C:\\ZOL\\AB" "2030-01-01 10:00    A/B"

# Usage errors: exit code 2, no file made.
rm -f "$out"/*
for row in "--ics $out/x.ics ANNA AB" "--users C:\\ZOL --ics $out/x.ics" "--year 30" "--from 2030-02-30" \
           "--from 2030-03-01 --to 2030-02-01" "--users C:\\ZOL ANNA" "--ics="; do
    # shellcheck disable=SC2086
    e2e_plain "$zol" '' "$prog" $row
    [ "$E2E_RC" = 2 ] || e2e_fail "'$row': exit code $E2E_RC"
    grep -q "^zol-calendar: " "$E2E_DIR/err" || e2e_fail "'$row': no reason on standard error"
done
e2e_expect_folder "$out" ""
echo "calendar e2e folders: ok"
