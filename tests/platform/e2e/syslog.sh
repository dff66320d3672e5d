#!/usr/bin/env bash
# --syslog: the first, error and last lines go to the system log as
# "<PRI>Mmm dd hh:mm:ss PROG[pid]: TEXT" (facility daemon; an error line as
# "PATH: TEXT: REASON" and the last line an error where the exit code is
# not 0, in a terminal run too), checked against a listener of
# the test's own at /dev/log in a private mount namespace with its own
# /dev: a datagram socket, then a stream socket (messages ended by NULs).  Without a system log: one warning on standard error, the run
# goes on.  A log refused at the start: one err record too.  Needs root
# and unshare (else exit 77).
# Usage: syslog.sh BIN_DIR SOURCE_DIR LISTENER
set -uo pipefail
bin=$1 src=$2 listener=$3
. "$src/tests/e2e/lib.sh"
[ "$(id -u)" = 0 ] || e2e_skip "the system log test needs root (a mount namespace)"
e2e_need_tool unshare mount
# A container may refuse the namespace itself (unshare exits 1, not 77).
unshare -m --propagation private true 2>/dev/null || e2e_skip "no private mount namespace here"

c=$E2E_DIR/c
export DOSDRIVE_C=$c
mkdir -p "$c/ANNA"
e2e_mailbox "$c/ANNA/EMMAIL.MBX" 1

# In a mount namespace of its own: /dev a tmpfs with the nodes a run needs,
# then MODE "none" (no listener), "listen" or "stream".
cat > "$E2E_DIR/inside.sh" <<'INSIDE'
set -u
dir=$1 listener=$2 mode=$3
shift 3
mkdir -p "$dir/realdev"
mount --bind /dev "$dir/realdev" || exit 77
mount -t tmpfs -o mode=0755 tmpfs /dev || exit 77
for node in null zero random urandom; do
    : > "/dev/$node" && mount --bind "$dir/realdev/$node" "/dev/$node" || exit 77
done
if [ "$mode" != none ]; then
    "$listener" /dev/log "${MESSAGES:-3}" ${mode#listen} > "$dir/syslog.out" &
    listening=$!
    end=$((SECONDS + 60))
    until [ -S /dev/log ] || ((SECONDS >= end)); do sleep 0.01; done
    [ -S /dev/log ] || exit 1
fi
"$@" < /dev/null > "$dir/out" 2> "$dir/err"
rc=$?
if [ "$mode" != none ]; then wait "$listening" || echo "listener: $?" >> "$dir/err"; fi
exit $rc
INSIDE
inside() { unshare -m --propagation private bash "$E2E_DIR/inside.sh" "$E2E_DIR" "$listener" "$@"; }

time_re='[A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2}'
for mode in listen stream; do
    : > "$c/ANNA/EM000002.ZOL"
    rm -f "$c/ANNA/EM000003.ZOL" && : > "$c/ANNA/EM000003.ZOL" && chmod 0444 "$c/ANNA/EM000003.ZOL"
    (cd "$c/ANNA" && inside $mode "$bin/zol-posttidy" --yes --syslog)
    rc=$?
    [ "$rc" = 77 ] && e2e_skip "no private mount namespace here"
    [ "$rc" = 3 ] || e2e_fail "$mode: exit code $rc: $(cat "$E2E_DIR/err")"
    head -1 "$E2E_DIR/syslog.out" |
        grep -qE "^<30>$time_re zol-posttidy\\[[0-9]+\\]: start: version [0-9.]+, folder $c/ANNA, user root\$" ||
        e2e_fail "$mode: first message: $(cat "$E2E_DIR/syslog.out")"
    sed -n 2p "$E2E_DIR/syslog.out" |
        grep -qE "^<27>$time_re zol-posttidy\\[[0-9]+\\]: $c/ANNA/EM000003.ZOL: cannot delete file: read-only \\(mode bits\\)\$" ||
        e2e_fail "$mode: error message: $(cat "$E2E_DIR/syslog.out")"
    sed -n 3p "$E2E_DIR/syslog.out" |
        grep -qE "^<27>$time_re zol-posttidy\\[[0-9]+\\]: end: exit code 3; messages deleted 1, kept 0, could not be deleted 1, not examined 0, error lines 1, folders done 1, folders failed 0\$" ||
        e2e_fail "$mode: last message: $(cat "$E2E_DIR/syslog.out")"
    [ "$(wc -l < "$E2E_DIR/syslog.out")" = 3 ] || e2e_fail "$mode: messages: $(cat "$E2E_DIR/syslog.out")"
    e2e_expect_folder "$c/ANNA" "EM000003.ZOL EMMAIL.MBX "
done

# A log refused at the start: its line on standard error and one err
# record in the system log, exit code 1, nothing done.
log=$E2E_DIR/theirs.log
: > "$log" && chown 65534 "$log"
: > "$c/ANNA/EM000005.ZOL"
(cd "$c/ANNA" && MESSAGES=1 inside listen "$bin/zol-posttidy" --yes --syslog --log "$log")
rc=$?
[ "$rc" = 1 ] || e2e_fail "refused log: exit code $rc: $(cat "$E2E_DIR/err")"
[ "$(cat "$E2E_DIR/err")" = "zol-posttidy: cannot write the log $log: it belongs to another user" ] ||
    e2e_fail "refused log, standard error: '$(cat "$E2E_DIR/err")'"
grep -qxE "<27>$time_re zol-posttidy\[[0-9]+\]: cannot write the log $log: it belongs to another user" \
    "$E2E_DIR/syslog.out" && [ "$(wc -l < "$E2E_DIR/syslog.out")" = 1 ] ||
    e2e_fail "refused log, system log: $(cat "$E2E_DIR/syslog.out")"
[ -e "$c/ANNA/EM000005.ZOL" ] || e2e_fail "a refused start deleted a message"
rm -f "$c/ANNA/EM000005.ZOL"

# No system log: one warning, the run done all the same.
rm -f "$c/ANNA/EM000003.ZOL" && : > "$c/ANNA/EM000004.ZOL"
(cd "$c/ANNA" && inside none "$bin/zol-posttidy" --yes --syslog)
rc=$?
[ "$rc" = 0 ] || e2e_fail "without a system log: exit code $rc: $(cat "$E2E_DIR/err")"
[ "$(cat "$E2E_DIR/err")" = "zol-posttidy: cannot reach the system log: No such file or directory; the run goes on without it" ] ||
    e2e_fail "without a system log, standard error: '$(cat "$E2E_DIR/err")'"
e2e_expect_folder "$c/ANNA" "EMMAIL.MBX "
# Side by side (--jobs=2): the same messages in the same order as one
# folder at a time, each folder's error line in its place.
mkdir -p "$c/BERT" "$c/CARL"
for folder in ANNA BERT CARL; do e2e_mailbox "$c/$folder/EMMAIL.MBX" 1; done
for jobs in 1 2; do
    for folder in ANNA BERT CARL; do
        rm -f "$c/$folder/EM000003.ZOL" && : > "$c/$folder/EM000003.ZOL" && chmod 0444 "$c/$folder/EM000003.ZOL"
    done
    (cd "$c" && TMPDIR="$E2E_DIR" MESSAGES=5 inside listen "$bin/zol-posttidy" --yes --syslog --jobs=$jobs ANNA BERT CARL)
    rc=$?
    [ "$rc" = 3 ] || e2e_fail "--jobs=$jobs: exit code $rc: $(cat "$E2E_DIR/err")"
    sed -E "s/^(<[0-9]+>)$time_re zol-posttidy\\[[0-9]+\\]/\\1/" "$E2E_DIR/syslog.out" > "$E2E_DIR/syslog.$jobs"
done
diff "$E2E_DIR/syslog.1" "$E2E_DIR/syslog.2" > "$E2E_DIR/diff" ||
    e2e_fail "--jobs=2 sends other messages than --jobs=1: $(cat "$E2E_DIR/diff")"
grep -q "^<27>: $c/BERT/EM000003.ZOL: cannot delete file" "$E2E_DIR/syslog.2" ||
    e2e_fail "--jobs=2: $(cat "$E2E_DIR/syslog.2")"
echo "log e2e syslog: ok"
