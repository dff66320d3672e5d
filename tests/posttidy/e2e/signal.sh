#!/usr/bin/env bash
# A plain run ended by SIGTERM while it waits for a key: the status of the
# signal (128 + 15), nothing touched, and the log's last line says so.
# Usage: signal.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

posttidy_messages
mkfifo "$E2E_DIR/keys"
exec 3<> "$E2E_DIR/keys" # held open: the program waits, no end of input
(cd "$fixture" && exec "$prog" --log "$E2E_DIR/log" < "$E2E_DIR/keys" > "$E2E_DIR/out" 2> "$E2E_DIR/err") &
pid=$!
end=$((SECONDS + E2E_TIMEOUT))
until grep -qF "Do you wish to do the cleanup? " "$E2E_DIR/out"; do
    ((SECONDS < end)) || e2e_fail "no question: $(cat "$E2E_DIR/out" "$E2E_DIR/err")"
    sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
rc=$?
[ "$rc" = 143 ] || e2e_fail "exit status $rc, expected 143"
tail -1 "$E2E_DIR/log" | grep -q " end: exit code 143; messages deleted 0, kept 0, could not be deleted 0, not examined 0, error lines 0, folders done 0, folders failed 0$" ||
    e2e_fail "last line: $(tail -1 "$E2E_DIR/log")"
e2e_expect_folder "$fixture" "$all"
echo "posttidy e2e signal: ok"
