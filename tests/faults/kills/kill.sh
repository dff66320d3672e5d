#!/usr/bin/env bash
# Kills the shipped PROGRAM with SIGKILL at chosen system calls (strace
# inject: the K-th call of one system call, both picked at random from a
# count of an uninterrupted run), POINTS times, each on a fresh fixture.
# After each kill every file is its old bytes or the bytes an uninterrupted
# run leaves; then the program runs again to its end, and the tree must
# equal the uninterrupted run's (temporary files of the killed run gone).
#
# Usage: kill.sh BIN_DIR SOURCE_DIR PROGRAM [POINTS]
#   PROGRAM: posttidy, calmove, install or calendar.  ZOL_KILL_SEED sets the seed
#   (printed); a failing point prints its system call and K to replay.
set -uo pipefail
bin=$1 src=$2 program=$3 points=${4:-50}
. "$src/tests/e2e/lib.sh"
e2e_need_tool strace

# LeakSanitizer does not run under a tracer.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
seed=${ZOL_KILL_SEED:-$((RANDOM * 32768 + RANDOM))}
RANDOM=$seed
echo "kill $program: seed $seed (ZOL_KILL_SEED=$seed to replay), $points points"

root=$E2E_DIR/root
c=$root/c

# --- fixtures --------------------------------------------------------

layout() {
    rm -rf "$root"
    mkdir -p "$c"
    case $program in
        posttidy)
            e2e_mailbox "$c/EMMAIL.MBX" 1 2 7
            e2e_mailbox "$c/EM000002.MBX" 3
            for n in 1 2 3 4 5 6 8 9; do printf 'message %s' "$n" > "$c/EM00000$n.ZOL"; done
            ;;
        calmove)
            e2e_old_month "$c/AP031990.ZOL" 1990-03-01 "9:00 March" "10:30 Board" "@8:00 am Early"
            e2e_old_month "$c/AP041991.ZOL" 1991-04-09 "12:00 Lunch"
            e2e_old_month "$c/AP051992.ZOL" 1992-05-01 "7:15 Run"
            ;;
        calendar)
            # Two year files made by the tests' writer, an older export.
            /usr/bin/python3 "$src/tests/calendar/year_files.py" texts "$c" 4f6e65 54776f 5468726565
            /usr/bin/python3 "$src/tests/calendar/year_files.py" texts-of 2029 "$c" 4f6e65 54776f 5468726565
            touch -d 2020-01-01T00:00:00 "$c"/AP*.ZOL
            printf 'an older export' > "$c/cal.ics"
            ;;
        install)
            local z=$c/ZOL u
            mkdir -p "$z"
            printf '\xeb\x0e\x90ZOL4K\0\0\0\0\0\0\0\0old' > "$z/ZOL.COM"
            printf 'site macros' > "$z/ZOL.MAC"
            { printf '\xd5\x5d\x02\x00\x07\x00\x09\x00'; e2e_zeros 8
              e2e_user_record MARY 'C:\U\MARY\'; e2e_user_record BOB 'C:\U\BOB\'; } > "$z/ZOL.USR"
            printf 'module' > "$z/OLD.BIN"
            for u in MARY BOB; do
                mkdir -p "$c/U/$u"
                printf 'mailbox of %s' "$u" > "$c/U/$u/EMAIL.ZOL"
                { printf '\xeb\x0e\x90ZOL4K'; e2e_zeros 8; head -c 185 /dev/urandom; } > "$c/U/$u/ZOL.CFG"
            done
            ;;
    esac
}

# The fixture's random bytes are the same in every layout of one test.
if [ "$program" = install ]; then
    head() { if [ "$1" = -c ] && [ "$3" = /dev/urandom ]; then yes 'cfg' | command head -c "$2"; else command head "$@"; fi; }
fi

run() { # [strace arguments...]
    local cwd=$c args=(--yes --plain)
    case $program in
        calendar) args=(--ics=cal.ics) ;;
        install)
            cwd=$dist
            args+=(--dir='C:\ZOL' --upgrade --network=none --readme=skip --print=skip) ;;
    esac
    # The shell's own note of the kill goes, the program's output is kept.
    (cd "$cwd" && DOSDRIVE_C=$c DOSDRIVE_A=${dist:-$c} "$@" "$bin/zol-$program" "${args[@]}" \
        < /dev/null > "$E2E_DIR/out" 2>&1) 2> /dev/null
}

# Every entry of the drive: path, then its bytes' sum or "folder".
tree() {
    (cd "$c" && find . -mindepth 1 | LC_ALL=C sort | while read -r p; do
        if [ -d "$p" ]; then echo "$p folder"; else echo "$p $(sha256sum < "$p" | cut -c1-16)"; fi
    done)
}
visible() { grep -v '/\.[^/]*\( \|$\)' "$1"; }
hidden() { grep '/\.[^/]*\( \|$\)' "$1"; }

if [ "$program" = install ]; then
    dist=$E2E_DIR/dist
    "$src/tools/make-distribution" "$bin" "$dist" > /dev/null || e2e_fail "make-distribution failed"
fi

layout
tree > "$E2E_DIR/old"
run || e2e_fail "the uninterrupted run failed: $(cat "$E2E_DIR/out")"
tree > "$E2E_DIR/complete"
cmp -s "$E2E_DIR/old" "$E2E_DIR/complete" && e2e_fail "the fixture gives $program nothing to do"
hidden "$E2E_DIR/complete" && e2e_fail "the uninterrupted run left temporary files"

# How often the run makes each system call that may matter.
layout
run strace -f -qq -c -o "$E2E_DIR/counts" || e2e_fail "the counting run failed: $(cat "$E2E_DIR/out")"
calls=() counts=()
while read -r _ _ _ n _ name; do
    case $name in
        openat | read | pread64 | write | close | fsync | fdatasync | renameat2 | rename | \
        unlinkat | unlink | linkat | newfstatat | fstat | getdents64 | fchmod | fchown | \
        lseek | mkdirat | ftruncate | flock | fcntl | utimensat | dup)
            [[ $n =~ ^[0-9]+$ ]] && calls+=("$name") && counts+=("$n") ;;
    esac
done < <(grep -E '^ *[0-9.]+ +[0-9.]+ +[0-9]+ +[0-9]+' "$E2E_DIR/counts" | awk '{ if (NF == 6) print; else print $1, $2, $3, $4, 0, $5 }')
[ ${#calls[@]} -gt 0 ] || e2e_fail "no system calls counted: $(cat "$E2E_DIR/counts")"

declare -A old_state complete_state
while read -r p s; do old_state[$p]=$s; done < <(visible "$E2E_DIR/old")
while read -r p s; do complete_state[$p]=$s; done < <(visible "$E2E_DIR/complete")

killed=0 finished=0 leftovers=0 start=$(e2e_ms)
for ((i = 1; i <= points; i++)); do
    pick=$((RANDOM % ${#calls[@]}))
    call=${calls[pick]}
    k=$((RANDOM * 32768 + RANDOM))
    k=$((k % ${counts[pick]} + 1))
    where="$program, point $i: SIGKILL at $call call $k of ${counts[pick]} (seed $seed)"
    layout
    run strace -f -qq -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$k"
    status=$?
    if [ $status -eq 137 ]; then killed=$((killed + 1)); else finished=$((finished + 1)); fi
    tree > "$E2E_DIR/now"
    declare -A now_state=()
    while read -r p s; do now_state[$p]=$s; done < <(visible "$E2E_DIR/now")
    for p in "${!old_state[@]}" "${!complete_state[@]}" "${!now_state[@]}"; do
        s=${now_state[$p]:-absent}
        [ "$s" = "${old_state[$p]:-absent}" ] || [ "$s" = "${complete_state[$p]:-absent}" ] ||
            e2e_fail "$where: $p is neither its old state nor the complete one"
    done
    leftovers=$((leftovers + $(hidden "$E2E_DIR/now" | wc -l)))
    run || true
    tree > "$E2E_DIR/again"
    diff <(visible "$E2E_DIR/again") <(visible "$E2E_DIR/complete") > "$E2E_DIR/diff" ||
        e2e_fail "$where: the run after it does not give the uninterrupted result:
$(cat "$E2E_DIR/diff")
$(cat "$E2E_DIR/out")"
    if hidden "$E2E_DIR/again" > "$E2E_DIR/left"; then
        e2e_fail "$where: the run after it left the killed run's temporary files:
$(cat "$E2E_DIR/left")"
    fi
done
echo "kill $program: $points points ($killed killed, $finished ran to the end first)," \
    "$leftovers temporary files left by kills and removed by the next run, $(( ($(e2e_ms) - start) / 100 ))00 ms"
