#!/usr/bin/env bash
# posttidy --dry-run on the screen: the question answers itself, and the
# closing pause waits, so that what the dry run found can be read; the
# read-only message file is the real run's error line, and the exit code
# the real run's (3).
# Usage: dry_run_terminal.sh BIN_DIR SOURCE_DIR
set -uo pipefail
bin=$1 src=$2
. "$src/tests/e2e/lib.sh"
. "$src/tests/posttidy/posttidy_e2e.sh"

posttidy_messages
before=$(e2e_snapshot "$fixture")
e2e_start "$fixture" "$prog" --dry-run
e2e_wait "Hit any key to continue, ESC to abort"
e2e_screen | grep -qF "Would delete message 124 (EM000124.ZOL)" || e2e_fail "no dry run line"
e2e_screen | grep -qF "  ERROR: cannot delete file EM000127.ZOL" || e2e_fail "no error line"
[ ! -s "$E2E_DIR/status" ] || e2e_fail "the dry run did not wait at its pause"
e2e_keys Enter
e2e_expect_exit 3
[ "$(e2e_snapshot "$fixture")" = "$before" ] || e2e_fail "the dry run changed the folder"
echo "posttidy e2e dry run terminal: ok"
