#!/usr/bin/env bash
# Benchmark of an unattended posttidy: the folder of bench/posttidy.sh (8
# mailboxes holding 2,048 numbers, 100,000 message files, 90% of them
# orphans), posttidy --yes in plain mode with its transcript going to a
# file, against find -delete of the same orphans on a fresh copy.  Prints
# both wall times and their ratio.
# Usage: bench/posttidy_plain.sh   (release build in build-bench/; ORPHANS
# in the environment makes a smaller run)
set -uo pipefail
. "$(dirname "$0")/lib.sh"
ORPHANS=${ORPHANS:-90000}
last=$((900000 + ORPHANS - 1))
work=$(mktemp -d "${TMPDIR:-/tmp}/zol-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
ms() { echo $(($(date +%s%N) / 1000000)); }
fail() { echo "FAIL: $*" >&2; exit 1; }
count() { find "$1" -maxdepth 1 -name "$2" | wc -l; }

dir=$work/posttidy
mkdir -p "$dir"
"$tools/posttidy_fixture" "$dir" "$ORPHANS" || exit 1
echo "folder: $(count "$dir" 'EM??????.MBX') mailboxes, $(count "$dir" 'EM*.ZOL') message files"
start=$(ms)
(cd "$dir" && DOSDRIVE_C=$dir "$bin/zol-posttidy" --yes < /dev/null > "$work/transcript")
rc=$?
tidy_ms=$(($(ms) - start))
[ "$rc" = 0 ] || fail "posttidy ended with exit code $rc"
grep -qx "Deleted message $last" "$work/transcript" || fail "the last deletion is not in the transcript"
left=$(count "$dir" 'EM*.ZOL')
[ "$left" = 10000 ] || fail "posttidy left $left message files, expected 10000"

dir=$work/find
mkdir -p "$dir"
"$tools/posttidy_fixture" "$dir" "$ORPHANS" || exit 1
start=$(ms)
find "$dir" -maxdepth 1 -name 'EM9?????.ZOL' -delete
find_ms=$(($(ms) - start))
left=$(count "$dir" 'EM*.ZOL')
[ "$left" = 10000 ] || fail "find left $left message files, expected 10000"

echo "posttidy --yes, plain, transcript to a file: $(bench_secs $tidy_ms) s ($(wc -l < "$work/transcript") lines)"
echo "find -delete: $(bench_secs $find_ms) s"
echo "ratio posttidy / find: $(bench_ratio "$tidy_ms" "$find_ms")"
