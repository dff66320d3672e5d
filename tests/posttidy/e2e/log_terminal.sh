#!/usr/bin/env bash
# --log in the terminal writes the same lines as the plain transcript of
# the same run (keys y, Enter) shows of the work, between its first and
# last line; the log alone names a deletion's file and an error's reason.
# Usage: log_terminal.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

posttidy_messages
cp -a "$fixture" "$E2E_DIR/fresh"
e2e_start "$fixture" "$prog" --log "$E2E_DIR/terminal.log"
e2e_wait "Do you wish to do the cleanup?"
e2e_keys y
e2e_wait "Hit any key to continue, ESC to abort"
e2e_keys Enter
e2e_expect_exit 3

rm -rf "$fixture" && cp -a "$E2E_DIR/fresh" "$fixture"
e2e_plain "$fixture" 'y\r' "$prog" --log "$E2E_DIR/plain.log"
[ "$E2E_RC" = 3 ] || e2e_fail "plain: exit code $E2E_RC"
# The lines without their time, program[pid] and folder; a deletion's file
# left out, as the screen shows it.
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-][0-9]{2}:[0-9]{2}'
work_lines() {
    sed -E "1d;\$d;s/^$stamp zol-posttidy\\[[0-9]+\\] //;s#^/[^ ]*/c: ##;s/ \\(EM[0-9]{6}\\.ZOL\\)\$//" "$1"
}
work_lines "$E2E_DIR/terminal.log" > "$E2E_DIR/terminal.lines"
work_lines "$E2E_DIR/plain.log" | diff - "$E2E_DIR/terminal.lines" >&2 ||
    e2e_fail "the terminal's log differs from the plain one"
grep -qx "ERROR: cannot delete file EM000127.ZOL: read-only (mode bits)" "$E2E_DIR/terminal.lines" ||
    e2e_fail "the log lacks the error's reason: $(grep ERROR "$E2E_DIR/terminal.lines")"
sed -n '/^ZOL EMAIL Cleanup/,/^Hit any key/p' "$E2E_DIR/out" | sed '1d;$d;s/^ *//' |
    diff - <(sed -E 's/^(ERROR: cannot delete file [A-Z0-9.]+): .*$/\1/' "$E2E_DIR/terminal.lines") >&2 ||
    e2e_fail "the terminal's log differs from the transcript"
grep -qx "Deleted message 126" "$E2E_DIR/terminal.lines" || e2e_fail "the log lacks the work's lines"
tail -1 "$E2E_DIR/terminal.log" | grep -q " end: exit code 3; messages deleted 2, kept 2, could not be deleted 1, not examined 0, error lines 1, folders done 1, folders failed 0$" ||
    e2e_fail "last line: $(tail -1 "$E2E_DIR/terminal.log")"
echo "posttidy e2e log_terminal: ok"
