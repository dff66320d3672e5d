#!/usr/bin/env bash
# Benchmark of calmove, the store of today beside the one before the year
# file was held in memory ("before": the commit before the one that took
# the per-record seeks out of calmove/yearfile.cpp, or BEFORE=REV), both
# release builds, in unattended runs
# (--plain --yes, the screen's transcript to a file).
#   1. A long chain: a year file with one day of CHAIN (60,000) appointments
#      and a month file adding ADD (1,000) more behind them: the time of
#      the run (the goal: under 0.5 s).
#   2. 50 years (1950-1999) of old month files, 28 days a month with 20
#      appointments a day: the time, appointments per second, peak memory,
#      and the system calls per month file (strace -c -f on a second run),
#      also without the screen's writes, one a line shown.
# The year files both builds write are compared byte for byte.
# Usage: bench/calmove.sh   (YEARS, DAYS, PER_DAY, CHAIN and ADD in the
# environment make a smaller run; BEFORE=REV another base)
# Not -e: the e2e helpers run commands that may fail harmlessly.
set -uo pipefail
. "$(dirname "$0")/lib.sh"

E2E_TIMEOUT=${E2E_TIMEOUT:-1800}
. "$root/tests/e2e/lib.sh"

YEARS=${YEARS:-50} FIRST_YEAR=1950 DAYS=${DAYS:-28} PER_DAY=${PER_DAY:-20}
CHAIN=${CHAIN:-60000} ADD=${ADD:-1000}

# The build before: the sources of that commit, built once per commit.
before=${BEFORE:-$(git -C "$root" log -1 --format=%H -S'dos_seek(year_handle' -- calmove/yearfile.cpp)^}
before=$(git -C "$root" rev-parse --short "$before") || e2e_fail "no commit $before"
before_root=$root/build-bench-before/$before
if [ ! -x "$before_root/build/bin/zol-calmove" ]; then
    rm -rf "$before_root" && mkdir -p "$before_root/src" &&
        git -C "$root" archive "$before" | tar -x -C "$before_root/src" &&
        cmake -S "$before_root/src" -B "$before_root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=OFF >/dev/null &&
        cmake --build "$before_root/build" --target zol-calmove >/dev/null ||
        e2e_fail "cannot build calmove of $before"
fi
prog_before=$before_root/build/bin/zol-calmove
prog_after=$bin/zol-calmove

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

# run PROG DIR [WRAPPER...]: an unattended run in DIR; sets work_ms and
# peak_kib.
run() {
    local prog=$1 dir=$2 start
    shift 2
    start=$(e2e_ms)
    (cd "$dir" && DOSDRIVE_C=$dir "$@" "$tools/posttidy_rusage" "$E2E_DIR/rss" "$prog" --plain --yes \
        > "$E2E_DIR/transcript" 2>&1) || e2e_fail "$prog in $dir failed: $(tail -3 "$E2E_DIR/transcript")"
    work_ms=$(($(e2e_ms) - start))
    peak_kib=$(cat "$E2E_DIR/rss")
}

# same_year_files DIR1 DIR2: every year file alike in both.
same_year_files() {
    local f
    for f in "$1"/AP[0-9][0-9][0-9][0-9].ZOL; do
        cmp -s "$f" "$2/${f##*/}" || e2e_fail "${f##*/} differs between before and after"
    done
}

row() { printf '%-44s %14s %14s\n' "$@"; }

echo "before: $before; after: the working tree"
row "" before after

# 1. The long chain.
for side in before after; do
    dir=$E2E_DIR/chain-$side
    rm -rf "$dir" && mkdir -p "$dir"
    "$tools/calmove_chain" "$dir" "$CHAIN" "$ADD" || e2e_fail "no chain fixture"
    prog=prog_$side
    run "${!prog}" "$dir"
    eval "chain_ms_$side=$work_ms"
done
same_year_files "$E2E_DIR/chain-before" "$E2E_DIR/chain-after"
row "$ADD insertions into a $CHAIN-record chain (s)" "$(bench_secs "$chain_ms_before")" \
    "$(bench_secs "$chain_ms_after")"

# 2. The years of month files.
appointments=$((YEARS * 12 * DAYS * PER_DAY))
months=$((YEARS * 12))
for side in before after; do
    dir=$E2E_DIR/years-$side
    rm -rf "$dir"
    make_fixture "$dir"
    prog=prog_$side
    run "${!prog}" "$dir"
    eval "years_ms_$side=$work_ms years_kib_$side=$peak_kib"
done
same_year_files "$E2E_DIR/years-before" "$E2E_DIR/years-after"
row "$months month files, $appointments appointments (s)" "$(bench_secs "$years_ms_before")" \
    "$(bench_secs "$years_ms_after")"
row "appointments per second" "$((appointments * 1000 / years_ms_before))" \
    "$((appointments * 1000 / years_ms_after))"
row "peak memory (KiB)" "$years_kib_before" "$years_kib_after"

if command -v strace >/dev/null; then
    for side in before after; do
        dir=$E2E_DIR/strace-$side
        rm -rf "$dir"
        make_fixture "$dir"
        prog=prog_$side
        run "${!prog}" "$dir" strace -f -c -o "$E2E_DIR/strace-$side.txt"
        of() { awk -v s="$1" '$NF == s {n = $4} END {print n + 0}' "$E2E_DIR/strace-$side.txt"; }
        eval "calls_$side=$(of total) transfers_$side=$(($(of pread64) + $(of pwrite64)))" \
            "lines_$side=$(of write)"
    done
    row "system calls per month file" "$(bench_ratio "$calls_before" "$months")" \
        "$(bench_ratio "$calls_after" "$months")"
    row "  of them pread64 and pwrite64" "$(bench_ratio "$transfers_before" "$months")" \
        "$(bench_ratio "$transfers_after" "$months")"
    # The screen's transcript takes one write a line, an appointment each.
    row "  not counting the screen's lines (write)" \
        "$(bench_ratio $((calls_before - lines_before)) "$months")" \
        "$(bench_ratio $((calls_after - lines_after)) "$months")"
    row "system calls per stored appointment" "$(bench_ratio "$calls_before" "$appointments")" \
        "$(bench_ratio "$calls_after" "$appointments")"
    echo "strace summary (after):"
    head -25 "$E2E_DIR/strace-after.txt"
fi
