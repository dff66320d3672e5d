#!/usr/bin/env bash
# calmove through pipes (the plain device), one case a row: options, keys,
# exit code, the transcript's lines, the folder afterwards (the year files
# byte for byte, or everything untouched: names, bytes, times), the log's
# counts.  A dry run applies the store's rules to copies in memory and
# makes no file, not even a temporary one (checked under strace).  Then
# three folders in one run, a damaged year file in the middle one.
# Usage: plain.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/calmove/calmove_e2e.sh"

pause="Hit any key to continue, ESC to abort"
appointments="Converting file: AP011991.ZOL;   1-01-1991  7:45 'New year';Converting file: AP031990.ZOL;   3-05-1990 21:00 'ay rent';   3-05-1990 10:30 'Meeting';   3-05-1990 14:15 'Dentist ';   3-06-1990  8:00 'Breakfast';Converting file: AP041990.ZOL;   4-02-1990 12:30 'Lunch'"
fresh=$E2E_DIR/fresh
cp -a "$fixture" "$fresh"
count_line() { tail -1 "$E2E_DIR/log" | sed 's/^.* end: //'; }

# name | start: fresh or converted | options | keys | exit code | folder
# after (same: untouched; converted) | lines | the log's last line
cases=(
    "y|fresh||y\n|0|converted|Do you wish to do the conversion? Y;$appointments;$pause <Enter>|exit code 0; appointments stored 6, not stored: no time 1, duplicate 0, outside the year 0, error lines 0, folders done 1, folders failed 0"
    "yes|fresh|--yes||0|converted|$appointments;$pause|exit code 0; appointments stored 6, not stored: no time 1, duplicate 0, outside the year 0, error lines 0, folders done 1, folders failed 0"
    "twice|converted|-y||0|converted|$appointments|exit code 0; appointments stored 0, not stored: no time 1, duplicate 6, outside the year 0, error lines 0, folders done 1, folders failed 0"
    "end of input|fresh|||1|same|Do you wish to do the conversion? <end of input>;Program terminated by user|exit code 1; appointments stored 0, not stored: no time 0, duplicate 0, outside the year 0, error lines 0, folders done 0, folders failed 0"
    "N|fresh||N|0|same|Do you wish to do the conversion? N|exit code 0; appointments stored 0, not stored: no time 0, duplicate 0, outside the year 0, error lines 0, folders done 0, folders failed 0"
    "dry run|fresh|--dry-run -y||0|same|Dry run: no file will be created or changed.;$appointments;Dry run: nothing was changed.|exit code 0; appointments to store 6, not stored: no time 1, duplicate 0, outside the year 0, error lines 0, folders done 1, folders failed 0"
    "dry run, converted|converted|-n -y||0|same|$appointments;Dry run: nothing was changed.|exit code 0; appointments to store 0, not stored: no time 1, duplicate 6, outside the year 0, error lines 0, folders done 1, folders failed 0"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name start options keys rc folder lines last <<< "$row"
    rm -rf "$fixture" "$E2E_DIR/log" && cp -a "$fresh" "$fixture"
    if [ "$start" = converted ]; then
        cp "$want1990" "$fixture/AP1990.ZOL"
        cp "$want1991" "$fixture/AP1991.ZOL"
    fi
    e2e_snapshot "$fixture" > "$E2E_DIR/before"
    # shellcheck disable=SC2086
    e2e_plain "$fixture" "$keys" "$prog" --log "$E2E_DIR/log" $options
    [ "$E2E_RC" = "$rc" ] || e2e_fail "$name: exit code $E2E_RC, expected $rc:
$(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    IFS=';' read -r -a want_lines <<< "$lines"
    e2e_expect_lines "$E2E_DIR/out" "${want_lines[@]}"
    [ "$(count_line)" = "$last" ] || e2e_fail "$name: the log ends '$(count_line)'"
    if [ "$folder" = same ]; then
        e2e_snapshot "$fixture" | diff "$E2E_DIR/before" - >&2 || e2e_fail "$name: the folder changed"
    else
        expect_converted
    fi
done

# As cron runs it: no terminal, a bare environment (C: is then the root).
rm -rf "$fixture" && cp -a "$fresh" "$fixture"
e2e_plain "$fixture" '' env -i PATH=/usr/bin:/bin "$prog" --yes
[ "$E2E_RC" = 0 ] || e2e_fail "env -i: exit code $E2E_RC $(cat "$E2E_DIR/err")"
expect_converted

# The dry run under strace: no file opened for writing, created, renamed,
# linked or removed.
if command -v strace >/dev/null 2>&1; then
    rm -rf "$fixture" && cp -a "$fresh" "$fixture"
    # The leak check of the sanitizer build does not work under ptrace.
    e2e_plain "$fixture" '' env ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o "$E2E_DIR/trace" \
        -e trace=open,openat,creat,rename,renameat,renameat2,link,linkat,unlink,unlinkat,mkdir,mkdirat \
        "$prog" --dry-run --yes
    [ "$E2E_RC" = 0 ] || e2e_fail "dry run under strace: exit code $E2E_RC $(cat "$E2E_DIR/err")"
    changes=$(grep -E 'O_WRONLY|O_RDWR|O_CREAT|creat\(|rename|link|mkdir' "$E2E_DIR/trace" | grep -v ' = -1 ')
    [ -z "$changes" ] || e2e_fail "the dry run changed files:
$changes"
else
    echo "strace is not installed: the dry run's system calls are not checked"
fi

# Three folders, the middle one's AP1990.ZOL damaged (its list loops): its
# work ends there, its temporary copy is removed, the others are converted.
damaged=$E2E_DIR/damaged
year_header "$damaged" 1990 2
index "$damaged" 63 1
day_record "$damaged" 1 1990-03-05 2 96
appointment "$damaged" 2 1990-03-05 8 0 0 2 "Loop"
rm -rf "$fixture" && mkdir -p "$fixture"
for f in A B C; do cp -a "$fresh" "$fixture/$f"; done
cp "$damaged" "$fixture/B/AP1990.ZOL"
e2e_plain "$fixture" '' "$prog" --yes A B C
[ "$E2E_RC" = 3 ] || e2e_fail "three folders: exit code $E2E_RC"
c=$(realpath "$fixture")
e2e_expect_lines "$E2E_DIR/out" "Folder $c/A as C:\\A" "Folder $c/B as C:\\B" \
    "   3-05-1990 21:00 'ay rent'" "New appointment file read error" "Folder $c/C as C:\\C" \
    "   4-02-1990 12:30 'Lunch'" "$pause"
for f in A C; do
    e2e_expect_bytes "$want1990" "$fixture/$f/AP1990.ZOL"
    e2e_expect_bytes "$want1991" "$fixture/$f/AP1991.ZOL"
done
e2e_expect_folder "$fixture/B" "$converted"
e2e_expect_bytes "$damaged" "$fixture/B/AP1990.ZOL"
e2e_expect_bytes "$want1991" "$fixture/B/AP1991.ZOL"
echo "calmove e2e plain: ok"
