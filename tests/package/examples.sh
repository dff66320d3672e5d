#!/usr/bin/env bash
# The shipped examples, each checked by its own tool; any warning fails.
#   systemd    systemd-analyze verify of the service and timer, ExecStart
#              pointing at the built program: nothing on standard error
#   logrotate  logrotate -d with a private state file: the snippet's
#              "rotating pattern" line and no "error:"
#   samba      testparm -s on the share section: no "Unknown parameter"
#   cron       the cron.d file: a name without a dot, every entry
#              commented out, and each entry, uncommented, a valid line;
#              each program's entry the one recipe that the man page's
#              crontab example, the README and (posttidy) the systemd
#              service give too
# Skipped (77) where the tool is missing.
# Usage: examples.sh KIND BIN_DIR SOURCE_DIR
set -uo pipefail
kind=$1 bin=$2 src=$3
examples=$src/examples
fail() { echo "FAIL: $*" >&2; exit 1; }
need() { command -v "$1" > /dev/null || { echo "SKIP: $1 is not installed"; exit 77; }; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/zol-examples.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

case $kind in
systemd)
    need systemd-analyze
    sed "s|/usr/bin/zol-posttidy|$bin/zol-posttidy|" "$examples/systemd/zol-posttidy.service" \
        > "$tmp/zol-posttidy.service"
    cp "$examples/systemd/zol-posttidy.timer" "$tmp/"
    grep -q "^ExecStart=$bin/zol-posttidy .*--users C:\\\\\\\\ZOL " "$tmp/zol-posttidy.service" ||
        fail "ExecStart: $(grep ExecStart "$tmp/zol-posttidy.service")"
    (cd "$tmp" && SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no \
        "$tmp/zol-posttidy.service" "$tmp/zol-posttidy.timer") > "$tmp/out" 2> "$tmp/err"
    status=$?
    [ $status -eq 0 ] && [ ! -s "$tmp/err" ] ||
        fail "systemd-analyze verify (exit $status): $(cat "$tmp/out" "$tmp/err")"
    grep -q 'timers.target' "$tmp/zol-posttidy.timer" || fail "the timer is wanted by nothing"
    ;;
logrotate)
    need logrotate
    cp "$examples/logrotate.d/zol-maintenance" "$tmp/snippet"
    chmod 0644 "$tmp/snippet"
    logrotate -d -s "$tmp/state" "$tmp/snippet" > "$tmp/out" 2>&1
    grep -qF "rotating pattern: /var/log/zol/*.log" "$tmp/out" || fail "no rotating pattern: $(cat "$tmp/out")"
    ! grep -qi "error:" "$tmp/out" || fail "logrotate: $(cat "$tmp/out")"
    ;;
samba)
    need testparm
    { printf '[global]\n   workgroup = ZOL\n\n'; cat "$examples/smb.conf"; } > "$tmp/smb.conf"
    testparm -s "$tmp/smb.conf" > "$tmp/out" 2>&1
    status=$?
    ! grep -qi "unknown parameter\|ignoring\|error" "$tmp/out" && [ $status -eq 0 ] ||
        fail "testparm (exit $status): $(cat "$tmp/out")"
    # testparm -s shows only what differs from the defaults.
    for setting in "[zol-c]" "path = /srv/zol-c" "read only = No"; do
        grep -qiF "$setting" "$tmp/out" || fail "testparm lost '$setting': $(cat "$tmp/out")"
    done
    ;;
cron)
    for f in "$examples"/cron.d/*; do
        [[ $(basename "$f") != *.* ]] || fail "$f: cron skips a name with a dot"
        ! grep -qv '^#\|^$' "$f" || fail "$f: a line is not commented out: $(grep -v '^#\|^$' "$f")"
        # Each entry: five time fields, the user, a command of ours that
        # takes its options (checked with --help's list).
        while read -r m h dom mon dow user prog args; do
            [ "$user" = root ] || fail "$f: user '$user'"
            [ -x "$bin/$prog" ] || fail "$f: no program $prog"
            for option in $args; do
                case $option in --*) ;; *) continue ;; esac
                "$bin/$prog" --help | grep -qF -- "${option%%=*}" || fail "$f: $prog has no $option"
            done
        done < <(sed -n 's/^#\([0-9*]\)/\1/p' "$f")
    done
    readme=$(tr '\n' ' ' < "$src/README.md")
    for prog in zol-posttidy zol-calmove; do
        want=$(sed -n "s/^#[0-9*].* root  *\($prog .*\)/\1/p" "$examples/cron.d/zol-maintenance")
        [ -n "$want" ] || fail "cron.d: no entry of $prog"
        man=$(sed -n 's/\\-/-/g; s/\\(aq/'"'"'/g; s/\\e/\\/g; s/^[0-9*][0-9* ]* \(zol-.*\)/\1/p' \
            "$src/man/$prog.1.in" | grep "^$prog ")
        [ "$man" = "$want" ] || fail "$prog: the man page's crontab line '$man', the cron.d entry '$want'"
        grep -qF "\`$want\`" <<< "$readme" || fail "$prog: the README has no '$want'"
    done
    unit=$(sed -n 's|^ExecStart=/usr/bin/||p' "$examples/systemd/zol-posttidy.service")
    [ "${unit/C:\\\\ZOL/\'C:\\ZOL\'}" = "$(sed -n "s/^#[0-9*].* root  *\(zol-posttidy .*\)/\1/p" \
        "$examples/cron.d/zol-maintenance")" ] || fail "the systemd service runs '$unit'"
    ;;
*) fail "no kind $kind" ;;
esac
echo "examples $kind: ok"
