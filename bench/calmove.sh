#!/usr/bin/env bash
# Benchmark of calmove: 50 years (1950-1999) of old month files, 28 days a
# month with 20 appointments a day, converted in an 80x25 tmux terminal from
# the answer Y to the closing pause.  Prints appointments per second, the
# system calls per stored appointment (strace -c -f on a second run) beside
# the floor of one transfer per record access that the store's algorithm
# needs plus the calls of the files themselves, their ratio, and the peak
# memory.
# Usage: bench/calmove.sh   (release build in build-bench/; YEARS, DAYS
# and PER_DAY in the environment make a smaller run)
# Not -e: the e2e helpers run commands that may fail harmlessly.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
prog=$bin/zol-calmove

E2E_TIMEOUT=${E2E_TIMEOUT:-1800}
. "$root/tests/e2e/lib.sh"

YEARS=${YEARS:-50} FIRST_YEAR=1950 DAYS=${DAYS:-28} PER_DAY=${PER_DAY:-20}

# One day block, the same for every day: PER_DAY lines in time order from
# 8:00 every 25 minutes, each ended by NUL, the block by Ctrl-Z (no text
# begins with A or P, which would read as am or pm).
block=$E2E_DIR/block
: > "$block"
for ((k = 0; k < PER_DAY; k++)); do
    m=$((8 * 60 + 25 * k))
    printf '%d:%02d Meeting number %d of the day\0' $((m / 60)) $((m % 60)) $((k + 1)) >> "$block"
done
printf '\x1a' >> "$block"
# A block of fewer than 128 bytes at the end of a file would be skipped.
while [ "$(stat -c %s "$block")" -lt 128 ]; do printf ' ' >> "$block"; done
block_size=$(stat -c %s "$block")

# make_fixture DIR: the old month files AP<month><year>.ZOL, each a 128-byte
# header of (old day number, block offset) words and DAYS blocks.
make_fixture() {
    local dir=$1 y m d f hdr old base
    mkdir -p "$dir"
    local blocks=$dir/.blocks
    for ((d = 0; d < DAYS; d++)); do cat "$block"; done > "$blocks"
    base=$(date -u -d 1900-01-01 +%s)
    for ((y = FIRST_YEAR; y < FIRST_YEAR + YEARS; y++)); do
        for ((m = 1; m <= 12; m++)); do
            old=$((($(date -u -d "$y-$m-01" +%s) - base) / 86400))
            hdr=""
            for ((d = 0; d < 32; d++)); do
                if ((d < DAYS)); then
                    local n=$((old + d)) o=$((128 + d * block_size))
                    hdr+=$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $((n & 255)) $((n >> 8)) $((o & 255)) $((o >> 8)))
                else
                    hdr+='\x00\x00\x00\x00'
                fi
            done
            f=$(printf '%s/AP%02d%04d.ZOL' "$dir" "$m" "$y")
            printf "$hdr" > "$f"
            cat "$blocks" >> "$f"
        done
    done
    rm "$blocks"
}

# The record accesses the store needs for one day whose appointments arrive
# in time order: the first makes the day (appointment and day record
# written); the one after j others reads the day record, walks j records,
# reads and writes its predecessor, writes itself and the day record.
accesses_per_day=2
for ((j = 1; j < PER_DAY; j++)); do accesses_per_day=$((accesses_per_day + j + 5)); done
appointments=$((YEARS * 12 * DAYS * PER_DAY))
record_count=$((12 * DAYS * (PER_DAY + 1)))

# run DIR [WRAPPER...]: the program in tmux from its question to the pause;
# sets work_ms and peak_kib.
run() {
    local dir=$1 asked paused pid
    shift
    export DOSDRIVE_C=$dir
    rm -f "$E2E_DIR/pid"
    e2e_start "$dir" bash -c 'echo $$ > "$0"; exec "$@"' "$E2E_DIR/pid" "$@" "$prog"
    e2e_wait "Do you wish to do the conversion?"
    asked=$(e2e_ms)
    e2e_keys y
    e2e_wait "Hit any key to continue, ESC to abort"
    paused=$(e2e_ms)
    work_ms=$((paused - asked))
    pid=$(cat "$E2E_DIR/pid")
    peak_kib=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "?")
    e2e_keys Enter
    e2e_expect_exit 0 >/dev/null
    _e2e_tmux kill-server >/dev/null 2>&1 || true
    local y got
    for ((y = FIRST_YEAR; y < FIRST_YEAR + YEARS; y++)); do
        got=$(od -A n -t u2 -j 8 -N 2 "$dir/AP$y.ZOL" | tr -d ' ')
        [ "$got" = "$record_count" ] || e2e_fail "AP$y.ZOL holds $got records, expected $record_count"
    done
}


make_fixture "$E2E_DIR/run"
echo "fixture: $((YEARS * 12)) month files, $appointments appointments ($DAYS days a month, $PER_DAY a day)"
run "$E2E_DIR/run"
echo "conversion: $(bench_secs $work_ms) s from the answer Y to the closing pause, $((appointments * 1000 / work_ms)) appointments per second"
echo "peak memory: $peak_kib KiB"

if command -v strace >/dev/null; then
    make_fixture "$E2E_DIR/strace"
    run "$E2E_DIR/strace" strace -f -c -o "$E2E_DIR/strace.txt"
    calls=$(awk '$NF == "total" {print $4}' "$E2E_DIR/strace.txt")
    of() { awk -v s="$1" '$NF == s {print $4}' "$E2E_DIR/strace.txt"; }
    accesses=$((accesses_per_day * YEARS * 12 * DAYS))
    # The floor: one transfer per record access, the transfers of each
    # month file (its header, its day blocks, the year header read and
    # written back) and every call that is no positioned transfer or seek
    # (opening, the copy of the year file, the commit, the screen).
    transfers=$(($(of pread64) + $(of pwrite64)))
    per_file=$((calls - transfers - $(of lseek || echo 0) + YEARS * 12 * (DAYS + 3)))
    floor=$((accesses + per_file))
    echo "system calls: $calls in all, $(bench_ratio "$calls" "$appointments") per stored appointment" \
         "(pread64 $(of pread64), pwrite64 $(of pwrite64), lseek $(of lseek), read $(of read), write $(of write))"
    echo "floor: $accesses record accesses, $(bench_ratio "$accesses" "$appointments") transfers per stored appointment" \
         "(one 64-byte transfer per access), and $per_file calls of the files themselves" \
         "($(bench_ratio "$per_file" "$appointments") per appointment: headers, blocks, copy, commit, screen)"
    echo "ratio calls / floor: $(bench_ratio "$calls" "$floor")" \
         "(a seek and a transfer per access would be $(bench_ratio $((2 * accesses + per_file)) "$floor"))"
    echo "strace summary:"
    head -25 "$E2E_DIR/strace.txt"
fi
