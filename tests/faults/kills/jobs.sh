#!/usr/bin/env bash
# Ends of runs side by side.  SIGTERM to a --jobs=8 run of PROGRAM at
# random points of its work (once the log holds a random number of the
# lines an uninterrupted run writes), POINTS times, each on a fresh site:
# the run ends with 143 after its complete blocks (its log's last line
# says so), no worker is left, no temporary file is left anywhere (the
# site, the blocks' folder), every file is its old bytes or the bytes an
# uninterrupted run leaves, and the run after it completes the work.
# Then (posttidy, with strace) SIGKILL to one worker: its folder is "not
# done" with the reason, the others are done, the next run completes it.
#
# Usage: jobs.sh BIN_DIR SOURCE_DIR PROGRAM [POINTS]
#   PROGRAM: posttidy, calmove or calendar.  ZOL_KILL_SEED sets the seed.
set -uo pipefail
bin=$1 src=$2 program=$3 points=${4:-20}
. "$src/tests/e2e/lib.sh"
e2e_need_tool setsid

seed=${ZOL_KILL_SEED:-$((RANDOM * 32768 + RANDOM))}
RANDOM=$seed
echo "jobs kill $program: seed $seed (ZOL_KILL_SEED=$seed to replay), $points points"

site=$E2E_DIR/site
zol=$site/ZOL
held=$E2E_DIR/held
mkdir -p "$held"
chmod 700 "$held"
export DOSDRIVE_C=$site TMPDIR=$held
users=(ANNA BERT CARL DORA EMIL FRED GRETA HANS IDA JENS KARL LENA)

# The site, made once and copied for each run.
layout() {
    rm -rf "$site"
    if [ -d "$E2E_DIR/pristine" ]; then
        cp -a "$E2E_DIR/pristine" "$site"
        return
    fi
    mkdir -p "$zol" "$site/out"
    {
        e2e_userbase_header new ${#users[@]}
        for u in "${users[@]}"; do e2e_user_record "$u" "C:\\ZOL\\$u\\"; done
    } > "$zol/ZOL.USR"
    local u n m
    for u in "${users[@]}"; do
        mkdir -p "$zol/$u"
        case $program in
            posttidy)
                e2e_mailbox "$zol/$u/EMMAIL.MBX" 1 3
                for ((n = 100; n < 160; n++)); do printf 'message %s' "$n" > "$zol/$u/EM000$n.ZOL"; done
                ;;
            calmove)
                # One month of each year: each year file is written once.
                for m in 01 02 03 04; do
                    e2e_old_month "$zol/$u/AP${m}199${m#0}.ZOL" "199${m#0}-$m-01" "9:00 $u $m" "10:30 Board" \
                        -- "199${m#0}-$m-02" "8:00 Early"
                done
                ;;
            calendar)
                /usr/bin/python3 "$src/tests/calendar/year_files.py" texts "$zol/$u" 4f6e65 54776f
                touch -d 2020-01-01T00:00:00 "$zol/$u"/AP*.ZOL
                printf 'an older export' > "$site/out/$u.ics"
                ;;
        esac
    done
    cp -a "$site" "$E2E_DIR/pristine"
}

# The run in the background, in a process group of its own: pid in $run.
start() {
    local args=(--jobs=8 --log "$E2E_DIR/log")
    case $program in
        calendar) args+=(--ics "$site/out") ;;
        *) args+=(--quiet --yes) ;;
    esac
    rm -f "$E2E_DIR/log"
    (cd "$zol" && exec setsid "$bin/zol-$program" "${args[@]}" --users 'C:\ZOL' \
        < /dev/null > "$E2E_DIR/out" 2>&1) &
    run=$!
}

tree() {
    (cd "$site" && find . -mindepth 1 | LC_ALL=C sort | while read -r p; do
        if [ -d "$p" ]; then echo "$p folder"; else echo "$p $(sha256sum < "$p" | cut -c1-16)"; fi
    done)
}
visible() { grep -v '/\.[^/]*\( \|$\)' "$1"; }
hidden() { grep '/\.[^/]*\( \|$\)' "$1"; }
lines() { if [ -e "$E2E_DIR/log" ]; then wc -l < "$E2E_DIR/log"; else echo 0; fi; }

# No process of the run's group is left (the run waits for its workers).
no_workers() {
    ! pgrep -g "$run" > /dev/null 2>&1 || e2e_fail "$1: workers left: $(pgrep -g "$run" -a)"
}

layout
tree > "$E2E_DIR/old"
start
wait "$run"
rc=$?
[ "$program" != calendar ] || [ $rc = 0 ] || e2e_fail "the uninterrupted run: exit code $rc: $(cat "$E2E_DIR/out")"
tree > "$E2E_DIR/complete"
total=$(lines)
cmp -s "$E2E_DIR/old" "$E2E_DIR/complete" && e2e_fail "the site gives $program nothing to do"
hidden "$E2E_DIR/complete" && e2e_fail "the uninterrupted run left temporary files"
declare -A old_state complete_state
while read -r p s; do old_state[$p]=$s; done < <(visible "$E2E_DIR/old")
while read -r p s; do complete_state[$p]=$s; done < <(visible "$E2E_DIR/complete")

# The files are whole, nothing hidden is left, and a run after it
# completes the work.
check_after() {
    local where=$1 p s
    tree > "$E2E_DIR/now"
    declare -A now_state=()
    while read -r p s; do now_state[$p]=$s; done < <(visible "$E2E_DIR/now")
    for p in "${!old_state[@]}" "${!complete_state[@]}" "${!now_state[@]}"; do
        s=${now_state[$p]:-absent}
        [ "$s" = "${old_state[$p]:-absent}" ] || [ "$s" = "${complete_state[$p]:-absent}" ] ||
            e2e_fail "$where: $p is neither its old state nor the complete one"
    done
    if hidden "$E2E_DIR/now" > "$E2E_DIR/left"; then
        e2e_fail "$where: temporary files left: $(cat "$E2E_DIR/left")"
    fi
    [ -z "$(ls -A "$held")" ] || e2e_fail "$where: files left in the blocks' folder: $(ls -A "$held")"
    start
    wait "$run"
    tree > "$E2E_DIR/again"
    diff <(visible "$E2E_DIR/again") <(visible "$E2E_DIR/complete") > "$E2E_DIR/diff" ||
        e2e_fail "$where: the run after it does not complete the work: $(cat "$E2E_DIR/diff" "$E2E_DIR/out")"
    ! hidden "$E2E_DIR/again" || e2e_fail "$where: the run after it left temporary files"
}

killed=0 finished=0
for ((i = 1; i <= points; i++)); do
    at=$((RANDOM % total + 1))
    where="$program, point $i: SIGTERM once the log holds $at of $total lines (seed $seed)"
    layout
    start
    deadline=$(($(e2e_ms) + 60000))
    while [ "$(lines)" -lt "$at" ] && kill -0 "$run" 2> /dev/null && [ "$(e2e_ms)" -lt "$deadline" ]; do
        sleep 0.005
    done
    [ "$(e2e_ms)" -lt "$deadline" ] || e2e_fail "$where: the run takes more than 60 s"
    kill -TERM "$run" 2> /dev/null
    wait "$run"
    rc=$?
    no_workers "$where"
    if [ $rc = 143 ]; then
        killed=$((killed + 1))
        tail -1 "$E2E_DIR/log" | grep -q ' end: exit code 143; ' ||
            e2e_fail "$where: the log's last line: $(tail -1 "$E2E_DIR/log")"
    else
        finished=$((finished + 1))
    fi
    check_after "$where"
done


# SIGKILL to one worker in the middle of its folder (strace: ANNA's
# worker alone makes 80 deletions): that folder is not done, with the
# reason; the others are done; the next run completes the work.
workers=""
if [ "$program" = posttidy ] && command -v strace > /dev/null; then
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 # not under a tracer
    layout
    for ((n = 200; n < 300; n++)); do printf 'message %s' "$n" > "$zol/ANNA/EM000$n.ZOL"; done
    tree > "$E2E_DIR/old"
    old_state=()
    while read -r p s; do old_state[$p]=$s; done < <(visible "$E2E_DIR/old")
    for ((n = 200; n < 300; n++)); do complete_state[./ZOL/ANNA/EM000$n.ZOL]=; done
    rm -f "$E2E_DIR/log"
    (cd "$zol" && strace -f -qq -o /dev/null -e trace=unlinkat -e inject=unlinkat:signal=KILL:when=80 \
        "$bin/zol-posttidy" --jobs=8 --quiet --yes --log "$E2E_DIR/log" --users 'C:\ZOL' \
        < /dev/null > "$E2E_DIR/out" 2>&1)
    rc=$?
    [ $rc = 3 ] || e2e_fail "a worker killed: exit code $rc, expected 3: $(cat "$E2E_DIR/out")"
    grep -q "^zol-posttidy: $zol/ANNA: folder: its worker ended by signal 9 (Killed)\$" "$E2E_DIR/out" ||
        e2e_fail "a worker killed: no error line: $(cat "$E2E_DIR/out")"
    grep -q "^$zol/ANNA: folder not done\$" "$E2E_DIR/out" || e2e_fail "a worker killed: no summary"
    [ "$(grep -c ': messages deleted 60, ' "$E2E_DIR/log")" = 11 ] ||
        e2e_fail "a worker killed: the other folders: $(cat "$E2E_DIR/out")"
    tail -1 "$E2E_DIR/log" | grep -q ' end: exit code 3; .*folders done 12, folders failed 1$' ||
        e2e_fail "a worker killed: $(tail -1 "$E2E_DIR/log")"
    # ANNA's folder: its messages gone or still there, nothing else.
    tree > "$E2E_DIR/now"
    while read -r p s; do
        [ "$s" = "${old_state[$p]:-absent}" ] || [ "$s" = "${complete_state[$p]:-absent}" ] ||
            e2e_fail "a worker killed: $p is neither its old state nor the complete one"
    done < <(visible "$E2E_DIR/now")
    start
    wait "$run"
    [ -z "$(ls "$zol/ANNA" | grep -v MBX)" ] || e2e_fail "a worker killed: the next run left $(ls "$zol/ANNA")"
    workers=", a worker killed"
fi
echo "jobs kill $program: $points points ($killed ended by SIGTERM, $finished ran to the end first)$workers"
