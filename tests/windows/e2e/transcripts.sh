#!/usr/bin/env bash
# The differential test: every recorded case (tests/transcripts) run by the
# Windows build under wine64, its texts, exit codes and files compared with
# the same recorded transcripts that the Linux build gives.
# Usage: transcripts.sh BIN_DIR SOURCE_DIR WINDOWS_BIN_DIR
set -uo pipefail
[ -f "$3/zol-posttidy.exe" ] || { echo "SKIP: no Windows build in $3"; exit 77; }
exec bash "$2/tests/transcripts/e2e/recorded.sh" "$1" "$2" "$3"
