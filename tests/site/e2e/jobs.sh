#!/usr/bin/env bash
# Runs side by side: each program over a site of many folders with faults
# (a folder that cannot be read, one that is missing, an unreadable
# mailbox or month or year file, a read-only file, a damaged year file,
# the first user's folder the largest, so that later folders end first),
# with --jobs=1 and then --jobs=8 on the same site made afresh: standard
# output, standard error, the log without its time and pid, every file
# left (names, modes, bytes) and every export the same, and the exit codes
# equal.  Then what --jobs refuses: a screen, and bad values.
# Usage: jobs.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"

site=$E2E_DIR/site
zol=$site/ZOL
pristine=$E2E_DIR/pristine
export DOSDRIVE_C=$site
# The blocks' folder: one only this user can write.
export TMPDIR=$E2E_DIR
year_files() { /usr/bin/python3 "$src/tests/calendar/year_files.py" "$@"; }
users=(ANNA BERT CARL DORA EMIL FRED GRETA HANS IDA JENS KARL LENA anna)

# A user's folder: the name in capitals (anna's is ANNA2).
folder() { if [ "$1" = anna ]; then echo ANNA2; else echo "$1"; fi; }

# The user base and the folders' owner: run as root, the folders are
# another user's, so that the owner switch is at work and a folder of
# mode 0 cannot be read.
userbase() {
    mkdir -p "$zol"
    {
        e2e_userbase_header new $((${#users[@]} + 1))
        for u in "${users[@]}"; do e2e_user_record "$u" "C:\\ZOL\\$(folder "$u")\\"; done
        e2e_user_record GONE 'C:\ZOL\GONE\'
    } > "$zol/ZOL.USR"
}
own() {
    [ "$(id -u)" = 0 ] || return 0
    chown -R nobody:nogroup "$site"
}
unreadable_folder() { chmod 0 "$zol/$1"; }

posttidy_site() {
    userbase
    local u n
    for u in "${users[@]}"; do
        u=$(folder "$u")
        mkdir -p "$zol/$u"
        e2e_mailbox "$zol/$u/EMMAIL.MBX" 1 3
        for n in 1 2 3 4 5 6; do echo "message $n" > "$zol/$u/EM00000$n.ZOL"; done
    done
    for ((n = 100; n < 400; n++)); do echo big > "$zol/ANNA/EM000$n.ZOL"; done
    chmod 0444 "$zol/CARL/EM000004.ZOL"
    own
    chmod 0 "$zol/DORA/EMMAIL.MBX"
    unreadable_folder EMIL
}

calmove_site() {
    userbase
    local u
    for u in "${users[@]}"; do
        u=$(folder "$u")
        mkdir -p "$zol/$u"
        e2e_old_month "$zol/$u/AP031990.ZOL" 1990-03-01 "9:00 March $u" "10:30 Board" "no time"
        e2e_old_month "$zol/$u/AP041991.ZOL" 1991-04-09 "12:00 Lunch"
    done
    local m
    for m in 01 02 03 04 05 06 07 08 09 10 11 12; do
        e2e_old_month "$zol/ANNA/AP${m}1992.ZOL" "1992-$m-01" "8:00 First $m" "9:00 Second" \
            -- "1992-$m-02" "8:00 Third" -- "1992-$m-03" "10:00 Fourth"
    done
    printf 'not a year file' > "$zol/BERT/AP1990.ZOL"
    own
    chmod 0 "$zol/CARL/AP041991.ZOL"
    unreadable_folder DORA
}

calendar_site() {
    userbase
    local u
    for u in "${users[@]}"; do
        u=$(folder "$u")
        mkdir -p "$zol/$u"
        year_files texts "$zol/$u" "$(printf '%s' "$u" | od -An -tx1 | tr -d ' \n')"
    done
    year_files damaged "$zol/BERT" loop
    touch -d 2020-01-01T00:00:00 "$zol"/*/AP*.ZOL
    mkdir -p "$site/out"
    own
    chmod 0 "$zol/CARL/AP2030.ZOL"
    unreadable_folder DORA
}

# Every entry below a folder: path, type, mode and bytes (no times).
tree() {
    (cd "$1" && find . -mindepth 1 | LC_ALL=C sort | while read -r p; do
        if [ -d "$p" ]; then echo "$p folder $(stat -c %a "$p")"
        else echo "$p $(stat -c %a "$p") $(sha256sum < "$p" | cut -c1-16)"; fi
    done)
}

# run NAME ARGS...: the program in the site's ZOL folder with --jobs=1 and
# --jobs=8 on fresh copies, the outcomes compared.
compare() {
    local name=$1 prog=$2 j
    shift 2
    for j in 1 8; do
        rm -rf "$site"
        cp -a "$pristine" "$site"
        (cd "$zol" && timeout 120 "$bin/$prog" "--jobs=$j" "$@" --log "$E2E_DIR/log" \
            < /dev/null > "$E2E_DIR/out.$j" 2> "$E2E_DIR/err.$j")
        echo $? > "$E2E_DIR/rc.$j"
        chmod -R u+rwX "$site"
        tree "$site" > "$E2E_DIR/tree.$j"
        cut -d' ' -f3- "$E2E_DIR/log" > "$E2E_DIR/log.$j"
        rm -f "$E2E_DIR/log"
    done
    for part in rc out err log tree; do
        diff "$E2E_DIR/$part.1" "$E2E_DIR/$part.8" > "$E2E_DIR/diff" ||
            e2e_fail "$name: --jobs=8 gives another $part than --jobs=1:
$(cat "$E2E_DIR/diff")"
    done
    grep -q "^end: exit code " "$E2E_DIR/log.8" || e2e_fail "$name: the log has no last line: $(cat "$E2E_DIR/err.8")"
}

# The same with standard error in the same file as standard output.
compare_joined() {
    local name=$1 prog=$2 j
    shift 2
    for j in 1 8; do
        rm -rf "$site"
        cp -a "$pristine" "$site"
        (cd "$zol" && timeout 120 "$bin/$prog" "--jobs=$j" "$@" < /dev/null > "$E2E_DIR/out.$j" 2>&1)
        echo $? >> "$E2E_DIR/out.$j"
    done
    diff "$E2E_DIR/out.1" "$E2E_DIR/out.8" > "$E2E_DIR/diff" ||
        e2e_fail "$name, one file for both streams: --jobs=8 differs:
$(cat "$E2E_DIR/diff")"
}

setup() {
    rm -rf "$site" "$pristine"
    "$1"
    cp -a "$site" "$pristine"
}

setup posttidy_site
compare "posttidy" zol-posttidy --yes --users 'C:\ZOL'
[ "$(cat "$E2E_DIR/rc.1")" = 3 ] || e2e_fail "posttidy: exit code $(cat "$E2E_DIR/rc.1"), expected 3"
e2e_expect_lines "$E2E_DIR/out.8" "Checking user ANNA" "Folder $zol/ANNA as C:\\ZOL\\ANNA" \
    "Deleted message 399" "Checking user BERT" "Checking user CARL" "  ERROR: cannot delete file EM000004.ZOL" \
    "Checking user GONE" "ERROR: folder C:\\ZOL\\GONE\\: no such folder" \
    "Checking global directory" "Folder $zol as C:\\ZOL"
compare "posttidy --quiet" zol-posttidy --quiet --yes --users 'C:\ZOL'
compare "posttidy --dry-run" zol-posttidy --dry-run --plain --users 'C:\ZOL'
compare_joined "posttidy --quiet" zol-posttidy --quiet --yes --users 'C:\ZOL'
compare "posttidy FOLDERs" zol-posttidy --yes ANNA BERT CARL /nonexistent DORA EMIL FRED GRETA

setup calmove_site
compare "calmove" zol-calmove --yes --users 'C:\ZOL'
[ "$(cat "$E2E_DIR/rc.1")" = 3 ] || e2e_fail "calmove: exit code $(cat "$E2E_DIR/rc.1"), expected 3"
grep -q "file AP1990.ZOL is not a year file" "$E2E_DIR/out.8" || e2e_fail "calmove: no damaged year file"
compare "calmove --quiet" zol-calmove --quiet --yes --users 'C:\ZOL'
compare_joined "calmove --quiet" zol-calmove --quiet --yes --users 'C:\ZOL'

setup calendar_site
compare "calendar --ics" zol-calendar --ics "$site/out" --users 'C:\ZOL'
[ "$(cat "$E2E_DIR/rc.1")" = 3 ] || e2e_fail "calendar: exit code $(cat "$E2E_DIR/rc.1"), expected 3"
grep -q "^./out/anna-2.ics " "$E2E_DIR/tree.8" || e2e_fail "calendar: the names are not numbered in the walk's order"
compare "calendar" zol-calendar --users 'C:\ZOL'
compare "calendar --vdir" zol-calendar --vdir "$site/out" --users 'C:\ZOL'
grep -q "^./out/anna-2 folder" "$E2E_DIR/tree.8" || e2e_fail "calendar --vdir: the names are not numbered in the walk's order"
compare_joined "calendar --count" zol-calendar --count --users 'C:\ZOL'

# Refusals, before anything is touched: a screen, bad values.
for row in "--jobs=x" "--jobs=-1" "--jobs=129" "-j"; do
    # shellcheck disable=SC2086
    e2e_plain "$zol" '' "$bin/zol-posttidy" --yes --users 'C:\ZOL' $row
    [ "$E2E_RC" = 2 ] || e2e_fail "posttidy $row: exit code $E2E_RC, expected 2"
done
e2e_plain "$zol" '' "$bin/zol-calendar" --jobs=2 --caldav http://127.0.0.1:9/ --users 'C:\ZOL'
[ "$E2E_RC" = 2 ] || e2e_fail "calendar --caldav --jobs=2: exit code $E2E_RC, expected 2"
e2e_start "$zol" "$bin/zol-posttidy" --jobs=2 --yes --users 'C:\ZOL'
e2e_wait "on a screen the folders go one at a time"
e2e_expect_exit 2
e2e_start "$zol" "$bin/zol-posttidy" --jobs=0 --quiet --yes --users 'C:\ZOL'
e2e_wait "GONE: folder not done"
e2e_expect_exit 3
echo "site e2e jobs: ok"
