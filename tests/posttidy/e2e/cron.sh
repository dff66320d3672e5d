#!/usr/bin/env bash
# posttidy as cron runs it (env -i, no terminal, standard input /dev/null,
# --quiet --yes --users), one fault of each kind a row: a good night prints
# nothing at all; otherwise standard error holds exactly the fault's line
# with the reason and standard output only the summary of the folder that
# had it; the exit code is as promised and the user's folder is left byte
# for byte.
# Then an error written once where standard output and standard error are
# one file.
# Usage: cron.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
prog=$bin/zol-posttidy

c=$E2E_DIR/c
zol=$c/ZOL
anna=$zol/ANNA
nobody=65534

# The site: ANNA's folder with a mailbox that keeps EM000001.ZOL, and one
# orphan, EM000002.ZOL, that a fault may protect.
site() {
    rm -rf "$c" && mkdir -p "$anna"
    { e2e_userbase_header new 1; e2e_user_record ANNA 'C:\ZOL\ANNA\'; } > "$zol/ZOL.USR"
    e2e_mailbox "$anna/EMMAIL.MBX" 1
    echo message > "$anna/EM000001.ZOL"
    echo message > "$anna/EM000002.ZOL"
    touch -d '2 days ago' "$anna"/*
}

# What root reads anyway is made unreadable for the folder's owner, whose
# rights the program takes there.
unreadable() {
    chmod 000 "$1"
    [ "$(id -u)" = 0 ] && chown $nobody:$nobody "$anna" "$1"
}

helper=
stop_helper() { [ -n "$helper" ] && kill "$helper" 2>/dev/null && wait "$helper" 2>/dev/null; helper=; }
trap 'stop_helper; _e2e_cleanup' EXIT

# fault NAME: makes the site's one fault; false when this host cannot.
fault() {
    case $1 in
        none | "DOSDRIVE_C unset" | "DOSDRIVE_C relative") ;;
        "read-only by mode") chmod 0444 "$anna/EM000002.ZOL" ;;
        "read-only by DOS attribute")
            command -v setfattr > /dev/null &&
                setfattr -n user.DOSATTRIB -v 0x000005000500000011000000210000000000000000000000 \
                    "$anna/EM000002.ZOL" 2> /dev/null ;;
        "locked by another process")
            rm -f "$E2E_DIR/locked"
            python3 -c 'import fcntl, sys, time
f = open(sys.argv[1], "r+")
fcntl.lockf(f, fcntl.LOCK_EX)
open(sys.argv[2], "w").close()
time.sleep(120)' "$anna/EM000002.ZOL" "$E2E_DIR/locked" &
            helper=$!
            local end=$((SECONDS + 30))
            until [ -e "$E2E_DIR/locked" ]; do
                ((SECONDS < end)) || e2e_fail "the lock helper did not start"
                sleep 0.05
            done ;;
        "fresh message") touch "$anna/EM000002.ZOL" ;;
        "unreadable mailbox") unreadable "$anna/EMMAIL.MBX" ;;
        "unreadable folder") unreadable "$anna" ;;
        "missing folder") rm -rf "$anna" ;;
    esac
}

counts() { # deleted kept failed not-examined [too-new] error-lines
    local s="messages deleted $1, kept $2, could not be deleted $3, not examined $4"
    [ $# = 6 ] && s+=", too new $5"
    echo "$s, error lines ${!#}"
}

p="zol-posttidy: $anna"
# Root enters the folder, and as its owner cannot list it; another user
# cannot enter it.
if [ "$(id -u)" = 0 ]; then
    unreadable_folder="unreadable folder||3|$p: cannot read the directory (not readable), no message deleted: Permission denied|$anna: $(counts 0 0 0 0 1)"
else
    unreadable_folder="unreadable folder||3|$p: folder: not readable|$anna: folder not done"
fi
# name | --min-age | exit code | standard error (lines parted by \n) | standard output
cases=(
    "none||0||"
    "read-only by mode||3|$p/EM000002.ZOL: cannot delete file: read-only (mode bits)|$anna: $(counts 0 1 1 0 1)"
    "read-only by DOS attribute||3|$p/EM000002.ZOL: cannot delete file: read-only (DOS attribute)|$anna: $(counts 0 1 1 0 1)"
    "locked by another process||3|$p/EM000002.ZOL: cannot delete file: locked by another process|$anna: $(counts 0 1 1 0 1)"
    "fresh message|--min-age=1h|0||"
    "unreadable mailbox||3|$p/EMMAIL.MBX: cannot open file: Permission denied; no message deleted in this folder|$anna: $(counts 0 0 0 2 1)"
    "$unreadable_folder"
    "missing folder||3|$p: folder: no such folder|$anna: folder not done"
    "DOSDRIVE_C relative||1|zol-posttidy: DOSDRIVE_C=srv/zol-c: not the absolute path of an existing directory, disk image or block device|"
    "DOSDRIVE_C unset||3|zol-posttidy: /ZOL/ZOL.USR: No userbase file found: C: is the host's root: set DOSDRIVE_C to the shared folder\nzol-posttidy: /ZOL: folder: no such folder|/ZOL: folder not done"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name min_age rc err out <<< "$row"
    site
    if ! fault "$name"; then
        echo "skipped: $name (not possible on this host)"
        continue
    fi
    drive=(DOSDRIVE_C="$c")
    if [ "$name" = "DOSDRIVE_C unset" ]; then
        [ -e /ZOL ] && { echo "skipped: $name (/ZOL exists here)"; continue; }
        drive=()
    fi
    [ "$name" = "DOSDRIVE_C relative" ] && drive=(DOSDRIVE_C=srv/zol-c)
    before=$(e2e_snapshot "$c")
    # shellcheck disable=SC2086
    (cd / && env -i PATH=/usr/bin:/bin "${drive[@]}" timeout 60 "$prog" --quiet --yes $min_age \
        --users 'C:\ZOL' < /dev/null > "$E2E_DIR/out" 2> "$E2E_DIR/err")
    got=$?
    stop_helper
    [ "$got" = "$rc" ] || e2e_fail "$name: exit code $got, expected $rc:
$(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    [ "$(cat "$E2E_DIR/err")" = "$(printf '%b' "$err")" ] ||
        e2e_fail "$name: standard error:
$(cat "$E2E_DIR/err")
expected:
$(printf '%b' "$err")"
    [ "$(cat "$E2E_DIR/out")" = "$(printf '%b' "$out")" ] ||
        e2e_fail "$name: standard output:
$(cat "$E2E_DIR/out")
expected:
$(printf '%b' "$out")"
    # A good night: not a byte on either stream, so cron mails nothing.
    if [ "$rc" = 0 ] && { [ -s "$E2E_DIR/out" ] || [ -s "$E2E_DIR/err" ]; }; then
        e2e_fail "$name: a good night wrote $(cat "$E2E_DIR/out" "$E2E_DIR/err" | wc -c) bytes"
    fi
    if [ "$name" = none ]; then
        e2e_expect_folder "$anna" "EM000001.ZOL EMMAIL.MBX "
    else
        [ "$(e2e_snapshot "$c")" = "$before" ] || e2e_fail "$name: the site changed"
    fi
done

# A faulty night over five users, one fault in each of four folders: a
# mailbox shorter than its count, a mailbox no one may read, a read-only
# orphan, a folder moved away.  Standard error: one line per fault, each
# with its file and reason; standard output: the summary of each faulty
# folder; every line of the log names its folder.  The dry run before it
# predicts it: the same error lines, exit code 3.
night() {
    rm -rf "$c" && mkdir -p "$zol"
    { e2e_userbase_header new 5
      for u in ANNA BERT CARL DORA EMIL; do e2e_user_record $u "C:\\ZOL\\$u\\"; done; } > "$zol/ZOL.USR"
    for u in ANNA BERT CARL DORA EMIL; do
        mkdir "$zol/$u"
        e2e_mailbox "$zol/$u/EMMAIL.MBX" 1
        echo message > "$zol/$u/EM000001.ZOL"
        echo orphan > "$zol/$u/EM000002.ZOL"
    done
    touch -d '2 days ago' "$zol"/*/*
    e2e_mailbox "$zol/BERT/EMMAIL.MBX" 1 3 && truncate -s -10 "$zol/BERT/EMMAIL.MBX"
    chmod 000 "$zol/CARL/EMMAIL.MBX"
    [ "$(id -u)" = 0 ] && chown $nobody:$nobody "$zol/CARL" "$zol/CARL/EMMAIL.MBX"
    chmod 0444 "$zol/DORA/EM000002.ZOL"
    mv "$zol/EMIL" "$E2E_DIR/EMIL.moved"
}
faults="zol-posttidy: $zol/BERT/EMMAIL.MBX: cannot read record in file: the file ends too soon; no message deleted in this folder
zol-posttidy: $zol/CARL/EMMAIL.MBX: cannot open file: Permission denied; no message deleted in this folder
zol-posttidy: $zol/DORA/EM000002.ZOL: cannot delete file: read-only (mode bits)
zol-posttidy: $zol/EMIL: folder: no such folder"
log=$E2E_DIR/night.log
for dry in --dry-run --yes; do
    night
    (cd / && env -i PATH=/usr/bin:/bin DOSDRIVE_C="$c" timeout 60 "$prog" --quiet $dry \
        --users 'C:\ZOL' --log "$log" < /dev/null > "$E2E_DIR/out" 2> "$E2E_DIR/err")
    got=$?
    [ "$got" = 3 ] || e2e_fail "faulty night $dry: exit code $got: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    [ "$(cat "$E2E_DIR/err")" = "$faults" ] ||
        e2e_fail "faulty night $dry: standard error ($(wc -l < "$E2E_DIR/err") lines, 4 faults):
$(cat "$E2E_DIR/err")"
    [ "$(cut -d: -f1 "$E2E_DIR/out" | tr '\n' ' ')" = "$zol/BERT $zol/CARL $zol/DORA $zol/EMIL " ] ||
        e2e_fail "faulty night $dry: standard output: $(cat "$E2E_DIR/out")"
done
e2e_expect_folder "$zol/ANNA" "EM000001.ZOL EMMAIL.MBX "
e2e_expect_folder "$zol/DORA" "EM000001.ZOL EM000002.ZOL EMMAIL.MBX "
tail -1 "$log" | grep -q "end: exit code 3; .*, error lines 4, folders done 5, folders failed 1$" ||
    e2e_fail "faulty night: last line $(tail -1 "$log")"
grep -qE " $zol/BERT: ERROR: cannot read record in file EMMAIL\.MBX: the file ends too soon; no message deleted in this folder\$" "$log" ||
    e2e_fail "faulty night: the log's line of BERT's mailbox: $(grep BERT "$log")"
# Each line of the real run's log but its first and last names a folder.
sed -n '/ start: /h; //!H; ${x;p}' "$log" | sed '1d;$d' | grep -vE "^[^ ]+ zol-posttidy\[[0-9]+\] $zol(/[A-Z]+)?: " >&2 &&
    e2e_fail "faulty night: log lines that name no folder"

# Standard output and standard error one file (cron without redirection):
# the transcript's error line, once; quiet, the standard error line, once.
for quiet in "" --quiet; do
    site && chmod 0444 "$anna/EM000002.ZOL"
    # shellcheck disable=SC2086
    (cd / && env -i PATH=/usr/bin:/bin DOSDRIVE_C="$c" timeout 60 "$prog" $quiet --yes \
        --users 'C:\ZOL' < /dev/null > "$E2E_DIR/both" 2>&1)
    [ "$(grep -c 'EM000002.ZOL' "$E2E_DIR/both")" = 1 ] ||
        e2e_fail "one file${quiet:+, $quiet}: the error not written once:
$(cat "$E2E_DIR/both")"
done
# A quiet run shows no question: without --yes or --dry-run it is a usage
# error, in both programs, and touches nothing.
site
before=$(e2e_snapshot "$c")
for p in zol-posttidy zol-calmove; do
    (cd "$anna" && env -i PATH=/usr/bin:/bin DOSDRIVE_C="$c" timeout 60 "$bin/$p" -q \
        < /dev/null > "$E2E_DIR/out" 2> "$E2E_DIR/err")
    got=$?
    [ "$got" = 2 ] && grep -q "^$p: --quiet needs --yes or --dry-run" "$E2E_DIR/err" && [ ! -s "$E2E_DIR/out" ] ||
        e2e_fail "$p -q alone: exit code $got: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
done
[ "$(e2e_snapshot "$c")" = "$before" ] || e2e_fail "-q alone changed the site"
echo "posttidy e2e cron: ok"
