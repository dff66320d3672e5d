#!/usr/bin/env bash
# posttidy through pipes (the plain device), one case a row: options, the
# keys on standard input, the exit code, the transcript's lines in order,
# the folder afterwards.  End of input at the question changes nothing;
# a dry run leaves names, bytes and times; cron's bare environment works.
# Usage: plain.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

banner_start="                    ─────┐  ┌────┐  │"
title="ZOL EMAIL Cleanup 4.20                                        Oakfield Systems"
pause="Hit any key to continue, ESC to abort"
after="EM000002.MBX EM000123.ZOL EM000127.ZOL EM0125.ZOL EMAIL.ZOL EMMAIL.MBX "

# The whole transcript of a Y answer, each line once and in reading order;
# a deletion once it is done, a failed one its error line alone.
cat > "$E2E_DIR/want" <<WANT
$banner_start
──────────────────  ┌────┘  │    │  │       ───────────────────
                    └─────  └────┘  └─────
Version 4.20
EMAIL Files Cleanup Program
This program is used to delete all EMAIL files for which
there is no mailbox entry.
Do you wish to do the cleanup? Y
Copyright (c) 1989-1991 Oakfield Systems.  All rights reserved.
$title
Scanning mailbox EM000002.MBX
Scanning mailbox EMMAIL.MBX
Deleted message 124
Deleted message 126
  ERROR: cannot delete file EM000127.ZOL
$pause <Enter>
WANT

# The refused deletion on standard error, with its file and reason.
refused="zol-posttidy: $fixture/EM000127.ZOL: cannot delete file: read-only (mode bits)"
ended="zol-posttidy: Program terminated by user"

# name | command prefix and options | keys | exit code | folder after
# (all: untouched, names, bytes and times; after: cleaned) | lines | standard error
# (its lines parted by \n)
cases=(
    "y|$prog|y\n|3|after|=want|$refused"
    "yes|$prog --yes|\n|3|after|Do you wish to do the cleanup? Y;Deleted message 126;$pause|$refused"
    "cron|env -i PATH=/usr/bin:/bin $prog -y||3|after|$title;Deleted message 124;$pause|$refused"
    "end at the question|$prog||1|all|Do you wish to do the cleanup? <end of input>;Program terminated by user|zol-posttidy: Program terminated by user"
    "ESC|$prog|\033|1|all|Do you wish to do the cleanup? <ESC>;Program terminated by user|zol-posttidy: Program terminated by user"
    "N|$prog|xn\n|0|all|Do you wish to do the cleanup? N|"
    "CR LF one Enter, end at the pause|$prog|\r\ny|1|after|Do you wish to do the cleanup? Y;Deleted message 126;$pause <end of input>;Program terminated by user|$refused\n$ended"
    "ESC at the pause|$prog|Y\033|1|after|Deleted message 124;$pause <ESC>;Program terminated by user|$refused\n$ended"
    "dry run|$prog --dry-run --yes||3|all|Dry run: no file will be deleted.;Would delete message 124 (EM000124.ZOL);Would delete message 126 (EM000126.ZOL);  ERROR: cannot delete file EM000127.ZOL;Dry run: nothing was changed.;$pause|$refused"
    "dry run needs no answer, end of input|$prog --dry-run||3|all|Do you wish to do the cleanup? Y;Would delete message 124 (EM000124.ZOL);Dry run: nothing was changed.;$pause|$refused"
    "plain asked for, CR one Enter|$prog --plain|y\r|3|after|Do you wish to do the cleanup? Y;Deleted message 124;$pause <Enter>|$refused"
)

for row in "${cases[@]}"; do
    IFS='|' read -r name command keys rc folder lines err <<< "$row"
    err=${err//'\n'/$'\n'}
    rm -rf "$fixture" && mkdir -p "$fixture"
    posttidy_messages
    e2e_snapshot "$fixture" > "$E2E_DIR/before"
    # shellcheck disable=SC2086
    e2e_plain "$fixture" "$keys" $command
    [ "$E2E_RC" = "$rc" ] || e2e_fail "$name: exit code $E2E_RC, expected $rc:
$(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    if [ "$lines" = "=want" ]; then
        diff "$E2E_DIR/want" "$E2E_DIR/out" >&2 || e2e_fail "$name: the transcript differs"
    else
        IFS=';' read -r -a want_lines <<< "$lines"
        e2e_expect_lines "$E2E_DIR/out" "${want_lines[@]}"
    fi
    # UTF-8 text only: no control byte (a bell, an escape) but the newlines.
    if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$E2E_DIR/out"; then
        e2e_fail "$name: control bytes in the transcript"
    fi
    [ "$(cat "$E2E_DIR/err")" = "$err" ] || e2e_fail "$name: standard error '$(cat "$E2E_DIR/err")'"
    if [ "$folder" = all ]; then
        e2e_snapshot "$fixture" | diff "$E2E_DIR/before" - >&2 || e2e_fail "$name: the folder changed"
    else
        e2e_expect_folder "$fixture" "$after"
    fi
done

# A non-blocking standard input (shared with a process that set O_NONBLOCK):
# the key wait waits for the answer typed a second later, without spinning.
rm -rf "$fixture" && mkdir -p "$fixture"
posttidy_messages
cpu=$(cd "$fixture" && timeout 60 perl -MFcntl -e '
    pipe(my $r, my $w) or die;
    fcntl($r, F_SETFL, fcntl($r, F_GETFL, 0) | O_NONBLOCK) or die;
    my $pid = fork // die;
    if (!$pid) { open(STDIN, "<&", $r) or die; close $w; exec @ARGV or die; }
    close $r;
    select(undef, undef, undef, 1.0);
    syswrite $w, "y\n";
    close $w;
    waitpid($pid, 0);
    my @t = times;
    open(my $cpu, ">&=", 3) or die;
    printf $cpu "%d\n", 1000 * ($t[2] + $t[3]);' $prog 3>&1 2> "$E2E_DIR/err" > "$E2E_DIR/out")
grep -q "^Deleted message 124" "$E2E_DIR/out" || e2e_fail "non-blocking input: no answer taken:
$(cat "$E2E_DIR/out" "$E2E_DIR/err")"
[ "$cpu" -lt 500 ] || e2e_fail "non-blocking input: $cpu ms of CPU time while waiting for a key"
echo "posttidy e2e plain: ok"
