#!/usr/bin/env bash
# Ends PROGRAM with SIGTERM, SIGHUP and SIGINT while it writes a file whole
# (calmove a year file, the installer a copy, the calendar an export): each
# signal is sent at the first appearance of the run's temporary file.  The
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

# The fixture: the file the run writes first (TARGET, in FOLDER) is there
# with older contents.
layout() {
    rm -rf "$c"
    mkdir -p "$c"
    case $program in
        calmove)
            folder=$c target=AP1990.ZOL
            e2e_old_month "$c/AP011990.ZOL" 1990-01-02 "9:00 January"
            (cd "$c" && "$bin/zol-calmove" --plain -y < /dev/null > /dev/null 2>&1) ||
                e2e_fail "no year file to start from"
            e2e_old_month "$c/AP031990.ZOL" 1990-03-01 "9:00 March" "10:30 Board"
            ;;
        calendar)
            folder=$c target=cal.ics
            /usr/bin/python3 "$src/tests/calendar/year_files.py" texts "$c" 4f6e65 54776f
            touch -d 2020-01-01T00:00:00 "$c"/AP*.ZOL
            printf 'an older export' > "$c/cal.ics"
            ;;
        install)
            folder=$c/ZOL target=ZOLDEF.CF5
            mkdir -p "$folder"
            printf 'site macros' > "$folder/ZOL.MAC"
            { e2e_userbase_header new 0; } > "$folder/ZOL.USR"
            printf 'an older template' > "$folder/ZOLDEF.CF5"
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
    cd "$cwd" || e2e_fail "no folder $cwd"
    if [ ${#how[@]} -gt 0 ]; then
        "${how[@]}" "$bin/zol-$program" "${args[@]}"
    else
        "$bin/zol-$program" "${args[@]}" < /dev/null > "$E2E_DIR/out" 2>&1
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

if [ "$program" = install ]; then
    "$src/tools/make-distribution" "$bin" "$dist" > /dev/null || e2e_fail "make-distribution failed"
fi
layout
run
[ "$E2E_RC" = 0 ] || e2e_fail "the uninterrupted run: exit code $E2E_RC: $(cat "$E2E_DIR/out")"
tree > "$E2E_DIR/complete"

for signal in TERM HUP INT; do
    layout
    old=$(sha256sum < "$folder/$target")
    tree > "$E2E_DIR/old"
    cmp -s "$E2E_DIR/old" "$E2E_DIR/complete" && e2e_fail "the fixture gives $program nothing to do"
    run at_temp send
    number=$(kill -l "$signal")
    [ "$E2E_RC" = $((128 + number)) ] ||
        e2e_fail "SIG$signal: exit code $E2E_RC, not $((128 + number)): $(cat "$E2E_DIR/out")"
    left=$(find "$c" -name '.*')
    [ -z "$left" ] || e2e_fail "SIG$signal: temporary files left: $left"
    [ "$(sha256sum < "$folder/$target")" = "$old" ] || e2e_fail "SIG$signal: $target is not its old self"
    run
    tree > "$E2E_DIR/again"
    diff "$E2E_DIR/complete" "$E2E_DIR/again" > "$E2E_DIR/diff" ||
        e2e_fail "SIG$signal: the run after it: $(cat "$E2E_DIR/diff")"
    echo "signals $program: SIG$signal ok"
done
