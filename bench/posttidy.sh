#!/usr/bin/env bash
# Benchmark of posttidy: a folder with 8 mailboxes holding 2,048 numbers and
# 100,000 message files, 90% of them orphans.  posttidy runs in an 80x25
# tmux terminal from its start to the closing pause; the same orphans are
# then deleted by find on a fresh copy of the folder.  Prints both wall
# times, their ratio and the peak memory of each, and (with strace) the
# system calls per deleted file of both.
# Usage: bench/posttidy.sh   (release build in build-bench/; ORPHANS in the
# environment makes a smaller run)
set -uo pipefail   # no -e: the e2e helpers test for failures themselves
. "$(dirname "$0")/lib.sh"
ORPHANS=${ORPHANS:-90000}
last=$((900000 + ORPHANS - 1))

E2E_TIMEOUT=${E2E_TIMEOUT:-1800}
. "$root/tests/e2e/lib.sh"

count() { find "$1" -maxdepth 1 -name "$2" | wc -l; }

# posttidy
dir=$E2E_DIR/posttidy
mkdir -p "$dir"
"$tools/posttidy_fixture" "$dir" "$ORPHANS" || exit 1
echo "folder: $(count "$dir" 'EM??????.MBX') mailboxes, $(count "$dir" 'EM*.ZOL') message files"
export DOSDRIVE_C=$dir
start=$(e2e_ms)
e2e_start "$dir" "$tools/posttidy_rusage" "$E2E_DIR/posttidy.rss" "$bin/zol-posttidy"
e2e_wait "Do you wish to do the cleanup?"
asked=$(e2e_ms)
e2e_keys y
e2e_wait "Hit any key to continue, ESC to abort"
paused=$(e2e_ms)
e2e_screen | grep -qF "Deleting message $last" || e2e_fail "the last deletion is not on the screen"
e2e_keys Enter
e2e_expect_exit 0
left=$(count "$dir" 'EM*.ZOL')
[ "$left" = 10000 ] || e2e_fail "posttidy left $left message files, expected 10000"
tidy_ms=$((paused - start))
work_ms=$((paused - asked))
tidy_rss=$(cat "$E2E_DIR/posttidy.rss")

# find on a fresh copy
dir=$E2E_DIR/find
mkdir -p "$dir"
"$tools/posttidy_fixture" "$dir" "$ORPHANS" || exit 1
start_find=$(e2e_ms)
"$tools/posttidy_rusage" "$E2E_DIR/find.rss" find "$dir" -maxdepth 1 -name 'EM9?????.ZOL' -delete
find_ms=$(($(e2e_ms) - start_find))
left=$(count "$dir" 'EM*.ZOL')
[ "$left" = 10000 ] || e2e_fail "find left $left message files, expected 10000"
find_rss=$(cat "$E2E_DIR/find.rss")

echo "posttidy: $(bench_secs $tidy_ms) s from the start to the closing pause ($(bench_secs $work_ms) s of it from the answer Y), peak memory $tidy_rss KiB"
echo "find -delete: $(bench_secs $find_ms) s, peak memory $find_rss KiB"
echo "ratio posttidy / find: $(bench_ratio "$tidy_ms" "$find_ms")"

# The looks per deleted file: posttidy in plain mode under strace on a fresh
# copy, beside find's calls.
if command -v strace >/dev/null; then
    calls_of() { awk -v s="$2" '$NF == s {print $4}' "$1"; }
    dir=$E2E_DIR/strace
    rm -rf "$dir" "$E2E_DIR/find"
    mkdir -p "$dir" "$E2E_DIR/find"
    "$tools/posttidy_fixture" "$dir" "$ORPHANS" || exit 1
    (cd "$dir" && DOSDRIVE_C=$dir strace -f -c -o "$E2E_DIR/tidy.strace" "$bin/zol-posttidy" \
        --plain --yes </dev/null >/dev/null)
    "$tools/posttidy_fixture" "$E2E_DIR/find" "$ORPHANS" || exit 1
    strace -f -c -o "$E2E_DIR/find.strace" \
        find "$E2E_DIR/find" -maxdepth 1 -name 'EM9?????.ZOL' -delete
    for who in tidy find; do
        f=$E2E_DIR/$who.strace
        echo "$who, per deleted file: $(bench_ratio "$(calls_of "$f" total)" "$ORPHANS") system calls" \
            "(newfstatat $(bench_ratio "$(calls_of "$f" newfstatat)" "$ORPHANS")," \
            "unlinkat $(bench_ratio "$(calls_of "$f" unlinkat)" "$ORPHANS")," \
            "openat $(bench_ratio "$(calls_of "$f" openat)" "$ORPHANS"))"
    done
fi
