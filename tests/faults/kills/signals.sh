#!/usr/bin/env bash
# Ends PROGRAM with SIGTERM, SIGHUP and SIGINT while it writes a file whole
# (calmove a year file, the installer a copy and a user's ZOL.CF5, the
# calendar an export): each signal is sent at the first appearance of the
# file's temporary file, while strace holds the program at its commit.  The
# program must end by that signal (exit code 128 + N) with its temporary
# file removed and the file it was writing as it was; then a run to its end
# gives the uninterrupted result.
#
# Usage: signals.sh BIN_DIR SOURCE_DIR PROGRAM
#   PROGRAM: calmove, install or calendar.
set -uo pipefail
bin=$1 src=$2 program=$3
. "$src/tests/e2e/lib.sh"
e2e_need_tool strace

# LeakSanitizer does not run under a tracer.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0
c=$E2E_DIR/c
dist=$E2E_DIR/dist
export DOSDRIVE_C=$c
[ "$program" = install ] && export DOSDRIVE_A=$dist

# The writes a signal is sent in (WRITE: FOLDER/TARGET, the K-th fsync
# its commit's, 1 where it is the run's first file written whole).
writes=one
[ "$program" = install ] && writes="copy configuration"
choose() {
    case $program:$1 in
        calmove:*) folder=$c target=AP1990.ZOL ;;
        calendar:*) folder=$c target=cal.ics ;;
        install:copy) folder=$c/ZOL target=ZOLDEF.CF5 ;;
        install:configuration) folder=$c/U/MARY target=ZOL.CF5 ;;
    esac
}

# The fixture: each file written is there with older contents, but for a
# user's new ZOL.CF5 (made from the ZOL.CFG there).
layout() {
    rm -rf "$c"
    mkdir -p "$c"
    case $program in
        calmove)
            e2e_old_month "$c/AP011990.ZOL" 1990-01-02 "9:00 January"
            (cd "$c" && "$bin/zol-calmove" --plain -y < /dev/null > /dev/null 2>&1) ||
                e2e_fail "no year file to start from"
            e2e_old_month "$c/AP031990.ZOL" 1990-03-01 "9:00 March" "10:30 Board"
            ;;
        calendar)
            /usr/bin/python3 "$src/tests/calendar/year_files.py" texts "$c" 4f6e65 54776f
            touch -d 2020-01-01T00:00:00 "$c"/AP*.ZOL
            printf 'an older export' > "$c/cal.ics"
            ;;
        install)
            mkdir -p "$c/ZOL" "$c/U/MARY"
            printf 'site macros' > "$c/ZOL/ZOL.MAC"
            { e2e_userbase_header new 1; e2e_user_record MARY 'C:\U\MARY\'; } > "$c/ZOL/ZOL.USR"
            printf 'an older template' > "$c/ZOL/ZOLDEF.CF5"
            { printf '\xeb\x0e\x90ZOL4K'; e2e_zeros 193; } > "$c/U/MARY/ZOL.CFG"
            ;;
    esac
}

# Runs the program to its end, or with at_temp HOOK through e2e_at_temp.
run() {
    local cwd=$c args=(--yes --plain) how=()
    case $program in
        calendar) args=(--ics=cal.ics) ;;
        install)
            cwd=$dist
            args+=(--dir='C:\ZOL' --upgrade --network=none --readme=skip --print=skip) ;;
    esac
    [ "${1:-}" = at_temp ] && how=(e2e_at_temp "$folder" ".$target.*.tmp" "$2")
    [ "${1:-}" = traced ] && how=(strace -f -qq -e trace=openat,fsync -o "$E2E_DIR/trace")
    cd "$cwd" || e2e_fail "no folder $cwd"
    if [ "${1:-}" = at_temp ]; then
        "${how[@]}" "$bin/zol-$program" "${args[@]}"
    else
        "${how[@]}" "$bin/zol-$program" "${args[@]}" < /dev/null > "$E2E_DIR/out" 2>&1
        E2E_RC=$?
    fi
    cd "$E2E_DIR" || exit 1
}

# Every entry below the drive: path, then its bytes' sum or "folder".
tree() {
    (cd "$c" && find . -mindepth 1 | LC_ALL=C sort | while read -r p; do
        if [ -d "$p" ]; then echo "$p folder"; else echo "$p $(sha256sum < "$p" | cut -c1-16)"; fi
    done)
}

send() { kill -s "$signal" "$2"; }
sum_of() { if [ -e "$1" ]; then sha256sum < "$1"; else echo absent; fi; }

if [ "$program" = install ]; then
    "$src/tools/make-distribution" "$bin" "$dist" > /dev/null || e2e_fail "make-distribution failed"
fi
layout
run
[ "$E2E_RC" = 0 ] || e2e_fail "the uninterrupted run: exit code $E2E_RC: $(cat "$E2E_DIR/out")"
tree > "$E2E_DIR/complete"

# The number of the fsync that commits TARGET's temporary file: the first
# after its making.
commit_fsync() {
    layout
    run traced
    awk -v temp="\".$target." '
        /openat\(/ && /O_CREAT/ && index($0, temp) { made = 1 }
        /fsync\(/ { n++; if (made) { print n; exit } }' "$E2E_DIR/trace"
}

for write in $writes; do
    choose "$write"
    E2E_HOLD_WHEN=$(commit_fsync)
    [ -n "$E2E_HOLD_WHEN" ] || e2e_fail "$write: no temporary file for $target in a traced run"
    for signal in TERM HUP INT; do
        layout
        old=$(sum_of "$folder/$target")
        tree > "$E2E_DIR/old"
        cmp -s "$E2E_DIR/old" "$E2E_DIR/complete" && e2e_fail "the fixture gives $program nothing to do"
        run at_temp send
        number=$(kill -l "$signal")
        where="$write, SIG$signal (fsync $E2E_HOLD_WHEN held)"
        [ "$E2E_RC" = $((128 + number)) ] ||
            e2e_fail "$where: exit code $E2E_RC, not $((128 + number)): $(cat "$E2E_DIR/out")"
        left=$(find "$c" -name '.*')
        [ -z "$left" ] || e2e_fail "$where: temporary files left: $left"
        [ "$(sum_of "$folder/$target")" = "$old" ] ||
            e2e_fail "$where: $target is not its old self"
        run
        tree > "$E2E_DIR/again"
        diff "$E2E_DIR/complete" "$E2E_DIR/again" > "$E2E_DIR/diff" ||
            e2e_fail "$where: the run after it: $(cat "$E2E_DIR/diff")"
        echo "signals $program: $where ok"
    done
done
