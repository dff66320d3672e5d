#!/usr/bin/env bash
# --review (alone and with --dry-run): a line for each old line where the
# rule took a/p from the start of a word, each text cut to 49 characters
# and each line without a time, naming file, date and line, then the
# counts; no file made or changed.  The plain run stores those lines as the
# rule has it.
# Usage: review.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"

dir=$E2E_DIR/c
mkdir -p "$dir"
export DOSDRIVE_C=$dir
e2e_old_month "$dir/AP031990.ZOL" 1990-03-05 "9:00 Peter visits" "10:00 Anna's birthday" \
    "11:00 Ambulance drill" "@22:00 Party" "9:00 A.M. Dentist" "12:30 PM Lunch" -- \
    1990-03-06 "No time" "8:00 $(printf 'L%.0s' $(seq 50))"
before=$(e2e_snapshot "$dir")
for opts in "--review" "--review --dry-run"; do
    # shellcheck disable=SC2086
    e2e_plain "$dir" '' "$bin/zol-calmove" $opts
    [ "$E2E_RC" = 0 ] || e2e_fail "$opts: exit code $E2E_RC $(cat "$E2E_DIR/err")"
    e2e_expect_lines "$E2E_DIR/out" \
        "  AP031990.ZOL 1990-03-05 line 1: pm taken from a word, stored as 21:00" "    '9:00 Peter visits'" \
        "  AP031990.ZOL 1990-03-05 line 2: am taken from a word, stored as 10:00" "    '10:00 Anna's birthday'" \
        "  AP031990.ZOL 1990-03-05 line 3: am taken from a word, stored as 11:00" "    '11:00 Ambulance drill'" \
        "  AP031990.ZOL 1990-03-05 line 4: pm taken from a word, stored as 22:00" "    '@22:00 Party'" \
        "  AP031990.ZOL 1990-03-06 line 1: no time, not stored" "    'No time'" \
        "  AP031990.ZOL 1990-03-06 line 2: text cut to 49 characters" \
        "Review: 4 a/p from a word, 1 texts cut, 1 lines without a time"
    grep -q "Dentist\|Lunch" "$E2E_DIR/out" && e2e_fail "$opts: a line that needs no review is listed"
    [ "$(e2e_snapshot "$dir")" = "$before" ] || e2e_fail "$opts: a file was made or changed"
done
e2e_plain "$dir" '' "$bin/zol-posttidy" --review
[ "$E2E_RC" = 2 ] || e2e_fail "posttidy --review: exit code $E2E_RC"
# The rule itself is the same: the plain conversion stores "eter visits".
e2e_plain "$dir" '' "$bin/zol-calmove" --yes
grep -qF " 3-05-1990 21:00 'eter visits'" "$E2E_DIR/out" || e2e_fail "the conversion is not the rule's: $(cat "$E2E_DIR/out")"
echo "calmove e2e review: ok"
