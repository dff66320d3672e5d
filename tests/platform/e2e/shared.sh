#!/usr/bin/env bash
# Four runs at once append to one log (two posttidy runs, a calmove run
# and a calendar run, each in its own folder): every line parses as time,
# program[pid], text; grouped by pid, each run's lines are all there and
# whole, its first line first and its last line last (the calendar's list
# stays out of the log, its folder's heading goes in).
# Usage: shared.sh BIN_DIR SOURCE_DIR LISTENER
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"

messages=1500
c=$E2E_DIR/c
export DOSDRIVE_C=$c
for user in ANNA BERT; do
    mkdir -p "$c/$user"
    e2e_mailbox "$c/$user/EMMAIL.MBX" 1
    for ((n = 2; n <= messages + 1; n++)); do : > "$c/$user/$(printf 'EM%06d.ZOL' "$n")"; done
done
mkdir -p "$c/CARL"
lines=()
for ((i = 0; i < 60; i++)); do lines+=("$((8 + i % 10)):$((i / 10))0 Meeting $i"); done
e2e_old_month "$c/CARL/AP011990.ZOL" 1990-01-05 "${lines[@]}"
# DORA's year file, for the calendar: CARL's month file converted first.
mkdir -p "$c/DORA"
e2e_old_month "$c/DORA/AP011990.ZOL" 1990-01-05 "${lines[@]}"
(cd "$c/DORA" && "$bin/zol-calmove" --yes < /dev/null > /dev/null 2>&1) || e2e_fail "DORA's conversion failed"

log=$E2E_DIR/shared.log
pids=()
for user in ANNA BERT; do
    (cd "$c/$user" && timeout 120 "$bin/zol-posttidy" --yes --log "$log" < /dev/null > /dev/null 2>&1) &
    pids+=($!)
done
(cd "$c/CARL" && timeout 120 "$bin/zol-calmove" --yes --log "$log" < /dev/null > /dev/null 2>&1) &
pids+=($!)
(cd "$c" && timeout 120 "$bin/zol-calendar" --log "$log" "$c/DORA" < /dev/null > "$E2E_DIR/list" 2>&1) &
pids+=($!)
for pid in "${pids[@]}"; do wait "$pid" || e2e_fail "a run failed (exit code $?)"; done

stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
bad=$(grep -cvE "^$stamp zol-(posttidy|calmove|calendar)\\[[0-9]+\\] [^ ]" "$log")
[ "$bad" = 0 ] || e2e_fail "$bad lines do not parse: $(grep -vE "^$stamp zol-(posttidy|calmove|calendar)\\[[0-9]+\\] " "$log" | head -3)"
runs=$(cut -d' ' -f2 "$log" | sort -u)
[ "$(wc -l <<< "$runs")" = 4 ] || e2e_fail "not four runs in the log: $runs"
for run in $runs; do
    grep -F " $run " "$log" | cut -d' ' -f3- > "$E2E_DIR/run"
    head -1 "$E2E_DIR/run" | grep -qE '^start: version ' || e2e_fail "$run: first line $(head -1 "$E2E_DIR/run")"
    tail -1 "$E2E_DIR/run" | grep -qE '^end: exit code 0' || e2e_fail "$run: last line $(tail -1 "$E2E_DIR/run")"
    [ "$(grep -c 'start: \|end: ' "$E2E_DIR/run")" = 2 ] || e2e_fail "$run: more than one first or last line"
    case $run in
    zol-posttidy*)
        folder=$(sed -n 2p "$E2E_DIR/run" | sed 's/: .*//')
        [ "$(grep -cE "^$folder: Deleted message [0-9]+ \\(EM[0-9]{6}\\.ZOL\\)\$" "$E2E_DIR/run")" = "$messages" ] ||
            e2e_fail "$run: not $messages deletions in $folder"
        ;;
    zol-calmove*)
        [ "$(grep -cE "^$c/CARL: 1-05-1990 .*'Meeting [0-9]+'\$" "$E2E_DIR/run")" = 60 ] ||
            e2e_fail "$run: not 60 appointments: $(head -5 "$E2E_DIR/run")"
        ;;
    zol-calendar*)
        [ "$(sed '1d;$d' "$E2E_DIR/run")" = "$c/DORA: Folder $c/DORA as C:\DORA" ] ||
            e2e_fail "$run: $(cat "$E2E_DIR/run")"
        [ "$(grep -c Meeting "$E2E_DIR/list")" = 60 ] || e2e_fail "$run: the list: $(head -5 "$E2E_DIR/list")"
        ;;
    esac
done
# The runs did overlap (otherwise the test shows little): noted, not required.
switches=$(cut -d' ' -f2 "$log" | uniq | wc -l)
echo "log e2e shared: ok ($switches stretches of one run in $(wc -l < "$log") lines)"
