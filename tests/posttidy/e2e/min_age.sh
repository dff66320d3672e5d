#!/usr/bin/env bash
# posttidy --min-age: a fresh message file stays (the dry run names it),
# and a mailbox that a helper rewrites during the message pass stops the
# folder's deletions with an error line.
# Usage: min_age.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

# Bad durations, and calmove, which keeps nothing by age: usage errors.
echo message > "$fixture/EM000009.ZOL"
for bad in 1x 2hh -5m '' 3651d 99999999999 1.5h; do
    e2e_plain "$fixture" '' "$prog" --plain -y "--min-age=$bad"
    [ "$E2E_RC" = 2 ] || e2e_fail "--min-age=$bad: exit code $E2E_RC"
done
e2e_plain "$fixture" '' "$bin/zol-calmove" --plain -y --min-age=1h
[ "$E2E_RC" = 2 ] || e2e_fail "calmove --min-age: exit code $E2E_RC"
[ -e "$fixture/EM000009.ZOL" ] || e2e_fail "a usage error deleted a message"
rm "$fixture/EM000009.ZOL"

age=3 # seconds, --min-age's value below; doubled while the machine is too slow for it
# Until the change time of every FILE lies more than $age s in the past.
wait_old() {
    local newest end=$((SECONDS + 4 * age + 60))
    newest=$(stat -c %Z "$@" | sort -n | tail -1)
    until (($(date +%s) > newest + age)); do
        ((SECONDS < end)) || e2e_fail "the clock stands still"
        sleep 0.1
    done
}
# fresh_run MODE ARG...: makes EM000003.ZOL fresh (chmod changes its change
# time) and runs the program; false when the run ended too long after the
# chmod (a second before $age s) for the file to be sure to count as new.
fresh_run() {
    local mode=$1 made
    shift
    made=$(date +%s%N)
    chmod "$mode" "$fixture/EM000003.ZOL"
    e2e_plain "$fixture" '' "$prog" --plain -y --min-age=${age}s "$@"
    (($(date +%s%N) - made < (age - 1) * 1000000000))
}

# One folder: 1 in use, 2 old, 3 made fresh again just before each run.
# A run the machine held back too long proves nothing: the whole is made
# again and tried with twice the age, until the deadline.
mailbox EMMAIL.MBX 1:0
deadline=$((SECONDS + 300))
until
    rm -f "$fixture"/EM00000?.ZOL "$E2E_DIR/log"
    for n in 1 2 3; do echo message > "$fixture/EM00000$n.ZOL"; done
    wait_old "$fixture"/*
    fresh_run 0600 -n && dry_rc=$E2E_RC && cp "$E2E_DIR/out" "$E2E_DIR/dry" &&
        fresh_run 0644 --log="$E2E_DIR/log"
do
    ((SECONDS < deadline)) || e2e_fail "no run came within $age s of its chmod"
    age=$((age * 2))
done
[ "$dry_rc" = 0 ] || e2e_fail "dry run: exit code $dry_rc"
e2e_expect_lines "$E2E_DIR/dry" "Would delete message 2 (EM000002.ZOL)"
e2e_expect_lines "$E2E_DIR/dry" "Would keep message 3 (EM000003.ZOL): too new"
[ "$E2E_RC" = 0 ] || e2e_fail "exit code $E2E_RC"
e2e_expect_folder "$fixture" "EM000001.ZOL EM000003.ZOL EMMAIL.MBX "
tail -1 "$E2E_DIR/log" | grep -q "messages deleted 1, kept 1, could not be deleted 0, not examined 0, too new 1, error lines 0, folders done 1, folders failed 0$" ||
    e2e_fail "the log's last line: $(tail -1 "$E2E_DIR/log")"

# A folder of many orphans.  The program's lines go to a pipe that the test
# stops reading after the first deletion, so the program is held in the
# middle of its message pass while the helper adds a record to the mailbox.
big=$fixture/BIG
count=20000
mkdir "$big"
e2e_mailbox "$big/EMMAIL.MBX" 1
(cd "$big" && printf 'EM%06d.ZOL\n' $(seq 1 $count) | xargs touch)
wait_old "$big" "$big"/EMMAIL.MBX "$big"/EM0000*.ZOL "$big"/EM0$count.ZOL
mkfifo "$E2E_DIR/pipe"
(timeout -k 5 120 "$prog" --plain -y --min-age=${age}s "$big" < /dev/null > "$E2E_DIR/pipe" 2> "$E2E_DIR/err"
 echo $? > "$E2E_DIR/rc") &
exec 4< "$E2E_DIR/pipe"
: > "$E2E_DIR/out"
while IFS= read -r line <&4; do
    echo "$line" >> "$E2E_DIR/out"
    [[ $line == Deleted* ]] && break
done
e2e_mailbox "$big/EMMAIL.MBX" 1 $count
# The mailboxes are looked at at least once a second while deleting: held
# for longer than that, the program must see the change when it goes on.
sleep 1.5
cat <&4 >> "$E2E_DIR/out"
exec 4<&-
wait
[ "$(cat "$E2E_DIR/rc")" = 3 ] || e2e_fail "exit code $(cat "$E2E_DIR/rc"): $(tail "$E2E_DIR/out")"
e2e_expect_lines "$E2E_DIR/out" "  ERROR: mailbox EMMAIL.MBX changed, no further message deleted"
[ "$(cat "$E2E_DIR/err")" = "zol-posttidy: $big/EMMAIL.MBX: mailbox changed, no further message deleted" ] ||
    e2e_fail "standard error: $(cat "$E2E_DIR/err")"
sed '1,/ERROR: mailbox EMMAIL.MBX changed/d' "$E2E_DIR/out" | grep -q "^Deleted" &&
    e2e_fail "a message was deleted after the error line"
deleted=$(grep -c "^Deleted message" "$E2E_DIR/out")
left=$(find "$big" -name 'EM*.ZOL' | wc -l)
((deleted > 0 && deleted < count - 1 && left == count - deleted)) ||
    e2e_fail "$deleted deleted, $left left of $count"
[ -e "$big/EM000001.ZOL" ] || e2e_fail "the message in use was deleted"
echo "posttidy e2e min_age: ok"
