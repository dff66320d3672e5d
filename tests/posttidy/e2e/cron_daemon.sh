#!/usr/bin/env bash
# The shipped cron.d entry of posttidy under Debian's own cron daemon: a
# good night mails nothing, a faulty night mails its failures, one line
# each with its file and reason, and the summary of each faulty folder.
# The daemon has fixed paths and no private spool, so it runs in a mount
# namespace of its own (unshare -m) where /etc/cron.d, /etc/crontab,
# /var/spool/cron, /run (its pid file) and /usr/sbin (sendmail, a script
# that keeps what cron pipes to it) are the test's, and /dev a tmpfs with
# the nodes a run needs and a system log listener.  The entry is the
# example's, every minute, with the built program's absolute path (cron's
# PATH is /usr/bin:/bin), the test's drive and log.  Needs root, cron and
# unshare (else exit 77).
# Usage: cron_daemon.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
[ "$(id -u)" = 0 ] || e2e_skip "the cron daemon test needs root (a mount namespace)"
e2e_need_tool unshare mount python3
[ -x /usr/sbin/cron ] || e2e_skip "no cron daemon (/usr/sbin/cron)"
unshare -m --propagation private true 2>/dev/null || e2e_skip "no private mount namespace here"

d=$E2E_DIR
c=$d/c
zol=$c/ZOL
log=$d/zol-posttidy.log
mkdir -p "$d/cron.d" "$d/spool/crontabs" "$d/mail" "$zol"
: > "$d/crontab"
users=(ANNA BERT CARL DORA)
{ e2e_userbase_header new ${#users[@]}
  for u in "${users[@]}"; do e2e_user_record $u "C:\\ZOL\\$u\\"; done; } > "$zol/ZOL.USR"
for u in "${users[@]}"; do
    mkdir "$zol/$u"
    e2e_mailbox "$zol/$u/EMMAIL.MBX" 1
    echo message > "$zol/$u/EM000001.ZOL"
done

# The example's posttidy entry, uncommented, each minute.
example=$src/examples/cron.d/zol-maintenance
entry=$(sed -n 's/^#[0-9*][0-9* ]*root  *\(zol-posttidy .*\)/\1/p' "$example")
[[ $entry == "zol-posttidy "*" --log /var/log/zol/zol-posttidy.log"* ]] || e2e_fail "the example's entry: $entry"
entry=${entry/#zol-posttidy /$bin/zol-posttidy }
entry=${entry/ \/var\/log\/zol\/zol-posttidy.log/ $log}
{ sed -n 's/^#\(MAILTO=.*\)/\1/p' "$example"
  echo "DOSDRIVE_C=$c"
  echo "ASAN_OPTIONS=detect_leaks=0"
  echo "* * * * * root $entry"; } > "$d/cron.d/zol-maintenance"
chmod 0644 "$d/cron.d/zol-maintenance"

cat > "$d/sendmail" <<SENDMAIL
#!/bin/sh
cat > "$d/mail/.new.\$\$" && mv "$d/mail/.new.\$\$" "$d/mail/\$\$"
SENDMAIL
cat > "$d/listen.py" <<'LISTEN'
import socket, sys
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
s.bind("/dev/log")
with open(sys.argv[1], "ab", 0) as out:
    while True:
        out.write(s.recv(65536) + b"\n")
LISTEN
cat > "$d/inside.sh" <<'INSIDE'
set -u
d=$1
mkdir -p "$d/realdev" "$d/sbin"
mount --bind /dev "$d/realdev" || exit 77
mount -t tmpfs -o mode=0755 tmpfs /dev || exit 77
for node in null zero random urandom; do
    : > "/dev/$node" && mount --bind "$d/realdev/$node" "/dev/$node" || exit 77
done
mount --bind /usr/sbin "$d/sbin" && mount -t tmpfs -o mode=0755 tmpfs /usr/sbin || exit 77
install -m 0755 "$d/sendmail" /usr/sbin/sendmail || exit 77
mount -t tmpfs -o mode=0755 tmpfs /run || exit 77
mount --bind "$d/cron.d" /etc/cron.d && mount --bind "$d/crontab" /etc/crontab &&
    mount --bind "$d/spool" /var/spool/cron || exit 77
python3 "$d/listen.py" "$d/syslog.out" &
echo $! > "$d/listener.pid"
for ((i = 0; i < 500; i++)); do [ -S /dev/log ] && break; sleep 0.01; done
[ -S /dev/log ] || exit 1
exec "$d/sbin/cron" -f
INSIDE

daemon=
stop_daemon() {
    [ -n "$daemon" ] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
    [ -s "$d/listener.pid" ] && kill "$(cat "$d/listener.pid")" 2>/dev/null
    daemon=
}
trap 'stop_daemon; _e2e_cleanup' EXIT
unshare -m --propagation private bash "$d/inside.sh" "$d" > "$d/cron.out" 2>&1 &
daemon=$!

# ends N: wait (up to 150 s: cron runs the entry at the next minute) until
# the log holds N last lines.
ends() {
    local end=$((SECONDS + 150))
    until [ "$(grep -c ' end: exit code ' "$log" 2>/dev/null)" -ge "$1" ]; do
        if ! kill -0 "$daemon" 2>/dev/null; then
            wait "$daemon"
            [ $? = 77 ] && e2e_skip "the namespace's mounts are refused here"
            e2e_fail "the cron daemon ended: $(cat "$d/cron.out")"
        fi
        if ((SECONDS >= end)); then
            # A container may refuse the job's PAM session (its login uid).
            grep -qi 'pam' "$d/syslog.out" 2>/dev/null &&
                e2e_skip "cron's PAM session is refused here: $(grep -i pam "$d/syslog.out" | head -1)"
            e2e_fail "no run of the entry $1 within 150 s: $(cat "$d/cron.out" "$d/syslog.out" 2>/dev/null)"
        fi
        sleep 0.2
    done
}

# A good night.
ends 1
tail -1 "$log" | grep -q " end: exit code 0; " || e2e_fail "the good night: $(tail -1 "$log")"
# A faulty night: a mailbox shorter than its count, a mailbox no one may
# read, a folder moved away.
e2e_mailbox "$zol/BERT/EMMAIL.MBX" 1 2 && truncate -s -10 "$zol/BERT/EMMAIL.MBX"
chmod 000 "$zol/CARL/EMMAIL.MBX" && chown 65534:65534 "$zol/CARL" "$zol/CARL/EMMAIL.MBX"
mv "$zol/DORA" "$d/DORA.moved"
ends 2
tail -1 "$log" | grep -q " end: exit code 3; " || e2e_fail "the faulty night: $(tail -1 "$log")"
end=$((SECONDS + 60))
until [ -n "$(ls "$d/mail")" ]; do
    ((SECONDS < end)) || e2e_fail "the faulty night mailed nothing"
    sleep 0.2
done
stop_daemon

# One mail, the faulty night's: its body the failures and the summaries.
[ "$(ls "$d/mail" | wc -l)" = 1 ] || e2e_fail "mails: $(cat "$d"/mail/*)"
sed '1,/^$/d' "$d"/mail/* | sed '/^$/d' | sort > "$d/body"
sort > "$d/want" <<WANT
zol-posttidy: $zol/BERT/EMMAIL.MBX: cannot read record in file: the file ends too soon; no message deleted in this folder
zol-posttidy: $zol/CARL/EMMAIL.MBX: cannot open file: Permission denied; no message deleted in this folder
zol-posttidy: $zol/DORA: folder: no such folder
$zol/BERT: messages deleted 0, kept 0, could not be deleted 0, not examined 1, too new 0, error lines 1
$zol/CARL: messages deleted 0, kept 0, could not be deleted 0, not examined 1, too new 0, error lines 1
$zol/DORA: folder not done
WANT
diff "$d/want" "$d/body" >&2 || e2e_fail "the mail's body differs: $(cat "$d"/mail/*)"
# The system log has the night's failures, as err records.
[ "$(grep -c '^<27>.*: \(.*no message deleted in this folder\|.*folder: no such folder\)$' "$d/syslog.out")" = 3 ] ||
    e2e_fail "system log: $(cat "$d/syslog.out")"
echo "posttidy e2e cron_daemon: ok"
