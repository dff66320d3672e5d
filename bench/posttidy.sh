#!/usr/bin/env bash
# Benchmark of posttidy: a folder with 8 mailboxes holding 2,048 numbers and
# 100,000 message files, 90% of them orphans.  posttidy runs in an 80x25
# tmux terminal from its start to the closing pause; the same orphans are
# then deleted by find on a fresh copy of the folder.  Prints both wall
# times, their ratio and the peak memory of each, and (with strace) the
# system calls per deleted file of both, from full logs.
# Usage: bench/posttidy.sh   (release build in build-bench/; ORPHANS in the
# environment makes a smaller run; BEFORE=REV counts that git revision's
# posttidy beside this one)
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

# The system calls per deleted file, from a full strace log (every call,
# getxattrat too): posttidy in plain mode on a fresh copy, its calls cut
# at each "Deleted message" line's write, so that each piece holds one
# file's deletion and the next file's look in the search.  With BEFORE (a
# git revision) that revision's posttidy is built beside this one and
# counted the same way; else the figure recorded before the deletion took
# its last look from the descriptor is shown.  find's calls are its whole
# run's, per deleted file.
if command -v strace >/dev/null; then
    # per_file LOG: "N (name n, ...)", the mean calls per piece but the write
    per_file() {
        local means
        means=$(awk '
            { sub(/^[0-9]+ +/, "") }
            /^write\(1, "Deleted message / {
                if (open) { files++; for (c in piece) calls[c] += piece[c] }
                open = 1; split("", piece); next
            }
            open && /^[a-z_0-9]+\(/ {
                name = $0; sub(/\(.*/, "", name)
                # glibc makes fstat a newfstatat of the descriptor; an
                # strace older than getxattrat shows it by number (464).
                if (name == "newfstatat" && /AT_EMPTY_PATH/) name = "fstat"
                if (name == "syscall_0x1d0") name = "getxattrat"
                piece[name]++
            }
            END { for (c in calls) printf "%s %.2f\n", c, calls[c] / files }' "$1" | sort)
        printf '%s (%s)\n' "$(awk '{ t += $2 } END { printf "%.2f", t }' <<<"$means")" \
            "$(awk '$2 >= 0.01' <<<"$means" | paste -sd, | sed 's/,/, /g')"
    }
    strace_tidy() { # BIN LOG
        local dir=$E2E_DIR/strace
        rm -rf "$dir"
        mkdir -p "$dir"
        "$tools/posttidy_fixture" "$dir" "$ORPHANS" || exit 1
        (cd "$dir" && DOSDRIVE_C=$dir strace -f -o "$2" "$1/zol-posttidy" --plain --yes \
            </dev/null >/dev/null)
        rm -rf "$dir"
    }
    strace_tidy "$bin" "$E2E_DIR/tidy.strace"
    echo "posttidy, per deleted file: $(per_file "$E2E_DIR/tidy.strace") system calls, plus the line's write"
    if [ -n "${BEFORE:-}" ]; then
        before=$build-before
        rm -rf "$before/src"
        mkdir -p "$before/src"
        git -C "$root" archive "$BEFORE" | tar -x -C "$before/src" || exit 1
        cmake -S "$before/src" -B "$before/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=OFF >/dev/null || exit 1
        cmake --build "$before/build" --target zol-posttidy >/dev/null || exit 1
        strace_tidy "$before/build/bin" "$E2E_DIR/before.strace"
        echo "posttidy $BEFORE, per deleted file: $(per_file "$E2E_DIR/before.strace") system calls, plus the line's write"
    else
        echo "posttidy before the deletion took its last look from the descriptor, per deleted file:" \
            "8 system calls (newfstatat 2, getxattrat, openat, fstat, fcntl, unlinkat, close), plus the line's write"
    fi
    rm -rf "$E2E_DIR/find"
    mkdir -p "$E2E_DIR/find"
    "$tools/posttidy_fixture" "$E2E_DIR/find" "$ORPHANS" || exit 1
    strace -f -o "$E2E_DIR/find.strace" \
        find "$E2E_DIR/find" -maxdepth 1 -name 'EM9?????.ZOL' -delete
    echo "find -delete, per deleted file: $(bench_ratio "$(grep -c '^[0-9]* *[a-z_0-9]*(' "$E2E_DIR/find.strace")" "$ORPHANS") system calls over its whole run"
fi
