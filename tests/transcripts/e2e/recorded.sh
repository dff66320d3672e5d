#!/usr/bin/env bash
# The recorded transcripts: each program run through pipes (plain mode) over
# a small fixed fixture, its standard output, standard error, exit code and
# the files it leaves compared with tests/e2e/recorded/NAME.txt, one file a
# case.  A text, an exit code or a file byte that changes shows as a diff.
#
# What varies from run to run is masked before the comparison:
#   the test's temporary folder (as given and resolved)   -> @TMP@
#   a local time in ISO 8601 (2026-01-31T12:00:00+00:00)  -> @TIME@
#   a process id after a program's name (zol-posttidy[42]) -> [@PID@]
#   the user running the test, in a log's lines            -> @USER@
#   an iCalendar file's time of writing (DTSTAMP:...Z)      -> DTSTAMP:@TIME@
# The programs run with a fixed environment (env -i: PATH, LANG=C.UTF-8,
# TZ=UTC, HOME, the drives; under wine also its prefix, server and DLL
# settings) and umask 022, so that nothing else varies; a case that
# outlives 60 s fails the test.
#
# A change made on purpose re-records the set, to be reviewed with git diff:
#   RECORD=1 ctest --test-dir build-test -R transcripts_e2e_recorded
# (or RECORD=1 bash tests/transcripts/e2e/recorded.sh BIN_DIR SOURCE_DIR).
# A recorded file without its case, or a case without its file, fails.
#
# With WINDOWS_BIN, the Windows build's bin/, the same cases run its .exe
# programs under wine64 (tests/windows/windows_e2e.sh: a case that wine
# itself fails, or that outlives 120 s, fails the test rather than being
# recorded) and are compared with the same recorded files: the
# Linux build and the Windows one give the same texts, exit codes and file
# bytes.  The drives are the same folders as Windows names them
# (Z:\tmp\...; shown as Z:/tmp/..., masked as @TMP@ too), and wine's own Z:
# drive of the host's root is set to an empty folder, so that no drive
# holds what the Linux run has on none; other paths are given as they are
# (to Windows: rooted paths on the current drive, Z:).  Files have no
# execute bits on Windows (wine makes them up for .COM and .EXE names): in
# this run both listings are compared without them, a file without write
# bits is "read-only (DOS attribute)" (Windows' write bit is that
# attribute), and --help's last paragraph, "On Windows: ...", is left out
# of its transcript.
# Usage: recorded.sh BIN_DIR SOURCE_DIR [WINDOWS_BIN]
set -uo pipefail
bin=$(realpath "$1") src=$(realpath "$2") windows=${3:+$(realpath "$3")}
. "$src/tests/e2e/lib.sh"
if [ -n "$windows" ]; then
    . "$src/tests/windows/windows_e2e.sh"
fi

recorded=$src/tests/e2e/recorded
record=${RECORD:-}
umask 022
export TZ=UTC
tmp_real=$(realpath "$E2E_DIR")
c=$E2E_DIR/c
dist=$E2E_DIR/dist
got=$E2E_DIR/got
mkdir -p "$got" "$E2E_DIR/home"
failures=()
# The sample distribution, drive A: of every run.
"$src/tools/make-distribution" "$bin" "$dist" > /dev/null || { echo "FAIL: make-distribution failed" >&2; exit 1; }

mask() {
    sed -E -e "s|Z:$tmp_real|@TMP@|g" -e "s|Z:$E2E_DIR|@TMP@|g" \
        -e "s|$tmp_real|@TMP@|g" -e "s|$E2E_DIR|@TMP@|g" \
        -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?(Z|[+-][0-9]{2}:?[0-9]{2})?/@TIME@/g' \
        -e 's/(zol-[a-z]+)\[[0-9]+\]/\1[@PID@]/g' \
        -e 's/^DTSTAMP:[0-9]{8}T[0-9]{6}Z/DTSTAMP:@TIME@/'
}

# section TITLE FILE: the masked bytes of FILE under a heading; a last line
# without its line end is marked.
section() {
    echo "--- $1"
    mask < "$2"
    [ ! -s "$2" ] || [ "$(tail -c 1 "$2" | od -An -tx1 | tr -d ' ')" = 0a ] || printf '\n@NO LINE END@\n'
}

# listing DIR: every name below DIR in byte order with its type and modes,
# a file's size and checksum too, and its modification time when that lies
# before the test began (a date kept from the distribution).  A copy of a
# built program shows the program's name instead of its size and checksum,
# which change with every build.
programs=()
for p in "$bin"/zol-*; do programs+=("$(md5sum < "$p" | cut -d' ' -f1)=$(basename "$p")"); done
began=$(date +%s)
listing() {
    (cd "$1" && find . -mindepth 1 -printf '%p\t%y %m %s %Ts\n' | LC_ALL=C sort | while IFS=$'\t' read -r p rest; do
        read -r type modes size time <<< "$rest"
        local line="$p $type $modes" sum e
        if [ "$type" = f ]; then
            sum=$(md5sum < "$p" | cut -d' ' -f1)
            line+=" $size $sum"
            for e in "${programs[@]}"; do
                [ "${e%%=*}" = "$sum" ] && line="$p $type $modes @${e#*=}@"
            done
        fi
        [ "$type" = l ] && line+=" -> $(readlink "$p")"
        [ "$time" -lt "$began" ] && line+=" $(date -u -d "@$time" +%Y-%m-%dT%H:%M:%S)"
        echo "$line"
    done)
}

# run NAME CWD LIST INPUT PROGRAM ARG...: run bin/PROGRAM in CWD with the
# bytes of printf INPUT on standard input and record the case NAME, with
# the listing of LIST (none when it is -), the masked log $log and the
# masked file $written, each if set.
run() {
    local name=$1 cwd=$2 list=$3 input=$4 program=$5 rc out=$got/$1.txt
    shift 5
    if [ -n "$windows" ]; then
        local args=() a
        for a in "$@"; do
            args+=("$a")
        done
        mkdir -p "$E2E_DIR/no-drive"
        # shellcheck disable=SC2059
        (cd "$cwd" && printf "$input" | env -i PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC \
            HOME="$E2E_DIR/home" WINEPREFIX="$WINEPREFIX" WINESERVER="$WINESERVER" WINEDEBUG=-all \
            WINEDLLOVERRIDES="$WINEDLLOVERRIDES" \
            DOSDRIVE_A="$(win_path "$dist")" DOSDRIVE_C="$(win_path "$c")" \
            DOSDRIVE_Z="$(win_path "$E2E_DIR/no-drive")" \
            timeout 120 "$WINE" "$windows/$program.exe" "${args[@]}" > "$E2E_DIR/out" 2> "$E2E_DIR/err")
        rc=$?
        win_checked "$rc" "$E2E_DIR/err" "the case $name"
    else
        # shellcheck disable=SC2059
        (cd "$cwd" && printf "$input" | env -i PATH=/usr/bin:/bin LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC \
            HOME="$E2E_DIR/home" DOSDRIVE_A="$dist" DOSDRIVE_C="$c" \
            timeout 60 "$bin/$program" "$@" > "$E2E_DIR/out" 2> "$E2E_DIR/err")
        rc=$?
        [ $rc != 124 ] || e2e_fail "the case $name did not end within 60 s"
    fi
    {
        echo "command: $program$(printf ' %q' "$@" | mask)"
        echo "input: $input"
        echo "exit: $rc"
        section stdout "$E2E_DIR/out"
        section stderr "$E2E_DIR/err"
        if [ "$list" != - ]; then
            echo "--- files"
            listing "$list"
        fi
        if [ -n "${log:-}" ]; then
            echo "--- log"
            [ -f "$log" ] && mask < "$log" | sed -E "s/\\b$(id -un)\\b/@USER@/g"
        fi
        if [ -n "${written:-}" ]; then
            section "file ${written##*/}" "$written"
        fi
    } > "$out"
}

# ---- fixtures ----
posttidy_folder() {   # DIR: two mailboxes, message files, an orphan read-only
    mkdir -p "$1"
    e2e_mailbox "$1/EMMAIL.MBX" 123:0 124:128
    e2e_mailbox "$1/EM000002.MBX" 125:127
    local n
    for n in EM000123.ZOL EM000124.ZOL EM0125.ZOL EM000126.ZOL EM000127.ZOL EMAIL.ZOL; do
        echo message > "$1/$n"
    done
    chmod 0444 "$1/EM000127.ZOL"
}
fresh() { rm -rf "$c" && mkdir -p "$c"; }

# ---- posttidy ----
for keys in y n; do
    fresh && posttidy_folder "$c"
    run posttidy_answer_$keys "$c" "$c" "$keys\n" zol-posttidy
done
fresh && posttidy_folder "$c"
run posttidy_end_of_input "$c" "$c" '' zol-posttidy
fresh && posttidy_folder "$c"
run posttidy_dry_run "$c" "$c" '' zol-posttidy --dry-run --yes
fresh && posttidy_folder "$c"
log=$E2E_DIR/posttidy.log
run posttidy_log "$c" "$c" '' zol-posttidy --yes --log "$log"
unset log
# A user base of three users stored out of name order, one folder missing,
# one mailbox damaged (its header only).
fresh && mkdir -p "$c/ZOL"
posttidy_folder "$c/ZOL/ANNA"
mkdir -p "$c/ZOL/CARL" && echo message > "$c/ZOL/CARL/EM000003.ZOL"
printf '\x00\x00\x05\x00' > "$c/ZOL/CARL/EMMAIL.MBX"
echo message > "$c/ZOL/EM000009.ZOL"
{
    e2e_userbase_header old 3
    e2e_user_record CARL 'C:\ZOL\CARL\'; e2e_user_record ANNA 'C:\ZOL\ANNA\'; e2e_user_record BERT 'C:\ZOL\BERT\'
} > "$c/ZOL/ZOL.USR"
run posttidy_users "$c" "$c" '' zol-posttidy --yes --users 'C:\ZOL'
fresh && posttidy_folder "$c/A" && posttidy_folder "$c/B"
run posttidy_folders "$c" "$c" '' zol-posttidy --dry-run --yes A "$E2E_DIR/home" /nonexistent B

# ---- calmove ----
calmove_folder() {   # DIR: three month files, two years, one not a month
    mkdir -p "$1"
    e2e_old_month "$1/AP031990.ZOL" 1990-03-05 "9:00 Pay rent" "@10:30 Meeting" "No time" "Dentist 2:15pm" \
        -- 1990-03-06 "8:00 Breakfast"
    e2e_old_month "$1/AP041990.ZOL" 1990-04-02 "12:30 PM Lunch" "10:30"
    e2e_old_month "$1/AP011991.ZOL" 1991-01-01 "7:45 New year"
    e2e_old_month "$1/AP131990.ZOL" 1990-12-01 "9:00 skipped"
}
fresh && calmove_folder "$c"
run calmove_answer_y "$c" "$c" 'y\n' zol-calmove
run calmove_twice "$c" "$c" '' zol-calmove --yes
# The calendar reads back what calmove stored.
run calendar_agenda "$c" - '' zol-calendar
run calendar_count "$c" - '' zol-calendar --count --year 1990
written=$E2E_DIR/calendar.ics
run calendar_ics "$c" - '' zol-calendar --ics "$written"
rm -f "$written" && unset written
fresh && calmove_folder "$c"
run calmove_end_of_input "$c" "$c" '' zol-calmove
fresh && calmove_folder "$c"
run calmove_dry_run "$c" "$c" '' zol-calmove --dry-run --yes
fresh && calmove_folder "$c" && printf 'not a year file' > "$c/AP1991.ZOL"
run calmove_foreign "$c" "$c" '' zol-calmove --yes
run calendar_foreign "$c" - '' zol-calendar
fresh && calmove_folder "$c/A"
run calmove_folders "$c" "$c" '' zol-calmove --yes A /nonexistent

# ---- install ----
fresh
run install_fresh "$dist" "$c" '' zol-install --yes --dir 'C:\ZOL' --upgrade --network none
# Over an old installation: a user base in the old format, an old mailbox.
fresh && mkdir -p "$c/ZOL/ANNA" "$c/ZOL/BERT"
printf 'old mail' > "$c/ZOL/ANNA/EMAIL.ZOL"
printf 'old' > "$c/ZOL/OLD.BIN"
{
    e2e_userbase_header old 2
    e2e_user_record BERT 'C:\ZOL\BERT\'; e2e_user_record ANNA 'C:\ZOL\ANNA\'
} > "$c/ZOL/ZOL.USR"
cp -a "$c" "$E2E_DIR/old"
run install_upgrade "$dist" "$c" '' zol-install --yes --dir 'C:\ZOL' --upgrade --network novell
rm -rf "$c" && cp -a "$E2E_DIR/old" "$c"
run install_remove_old "$dist" "$c" '' zol-install --yes --dir 'C:\ZOL' --remove-old
# The same with a log and old files in a user's folder: the title bar shown
# twice and kept out of it twice, the lines of the walk named by the user's
# folder, each deletion by its file.
rm -rf "$c" && cp -a "$E2E_DIR/old" "$c"
printf 'old' > "$c/ZOL/ANNA/OLD.BIN" && printf 'old' > "$c/ZOL/ANNA/ZOL.CFG"
log=$E2E_DIR/install.log
run install_remove_old_log "$dist" "$c" '' zol-install --yes --dir 'C:\ZOL' --remove-old --log "$log"
unset log
fresh
run install_keys "$dist" "$c" '\r\r11\r\r\rnn' zol-install
fresh
run install_end_of_input "$dist" "$c" '' zol-install
fresh
run install_cannot_create "$dist" "$c" '' zol-install --yes --dir 'C:\NO\SUCH' --upgrade
fresh
run install_not_distribution "$c" "$c" '' zol-install --yes

# ---- usage, --help, --version ----
for p in install calmove posttidy calendar; do
    run ${p}_help "$E2E_DIR" - '' zol-$p --help
    run ${p}_version "$E2E_DIR" - '' zol-$p --version
    run ${p}_unknown_option "$E2E_DIR" - '' zol-$p --bogus
done
run posttidy_users_no_value "$E2E_DIR" - '' zol-posttidy --users
run calmove_log_no_value "$E2E_DIR" - '' zol-calmove --log
run calendar_bad_date "$E2E_DIR" - '' zol-calendar --from 2026-02-30
run install_stray_argument "$dist" - '' zol-install stray
run install_bad_network "$dist" - '' zol-install --network token-ring
run install_long_directory "$dist" - '' zol-install --dir 'C:\ABCDEFGHIJKLMNOPQRSTUVWXYZ\ABCDEFGHIJKLMNOPQRSTUVWXYZ\ABCDEFGHIJ'
run install_blank_directory "$dist" - '' zol-install --dir 'C:\MY ZOL'

# ---- compare or record ----
if [ -n "$record" ] && [ -z "$windows" ]; then
    rm -f "$recorded"/*.txt
    mkdir -p "$recorded"
    cp "$got"/*.txt "$recorded"/
    echo "recorded $(ls "$got" | wc -l) transcripts in $recorded"
    exit 0
fi
# A transcript as compared: in the Windows run, the listing's file modes
# without their execute bits, no "On Windows" paragraph (with the blank
# line before it), and the read-only reason in Windows' words.
compared() {
    if [ -n "$windows" ]; then
        awk '/^\.\// && $2 == "f" && $3 ~ /^[0-7][0-7][0-7]$/ {
            m = ""; for (i = 1; i <= 3; i++) { d = substr($3, i, 1); m = m (d - d % 2) }; $3 = m
        }
        blank && /^On Windows:/ { blank = 0; note = 1 }
        blank { print ""; blank = 0 }
        note { if (/README\.txt\.$/) note = 0; next }
        /^$/ { blank = 1; next }
        { print }
        END { if (blank) print "" }' "$1" | sed 's/read-only (mode bits)/read-only (DOS attribute)/g'
    else
        cat "$1"
    fi
}
for f in "$got"/*.txt; do
    name=$(basename "$f")
    if [ ! -f "$recorded/$name" ]; then
        failures+=("$name: no recorded transcript")
    elif ! diff -u --label "recorded/$name" --label "now/$name" <(compared "$recorded/$name") \
        <(compared "$f") >&2; then
        failures+=("$name: differs")
    fi
done
for f in "$recorded"/*.txt; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    [ -f "$got/$name" ] || failures+=("$name: recorded, but no such case")
done
if [ ${#failures[@]} -gt 0 ]; then
    printf 'FAIL: %s\n' "${failures[@]}" >&2
    echo "FAIL: ${#failures[@]} transcripts differ from tests/e2e/recorded (a change on purpose: RECORD=1 re-records)" >&2
    exit 1
fi
echo "transcripts e2e recorded${windows:+ (Windows build)}: $(ls "$got" | wc -l) cases ok"
