#!/usr/bin/env bash
# calmove run in an 80x25 terminal on a fixture folder mapped as drive C:.
# Usage: e2e_calmove.sh PROGRAM SOURCE_DIR SCENARIO
#   convert   answer Y: the screen lines, the pause, exit 0, year files byte by byte
#   twice     two runs: the second adds nothing
#   no        answer N: no year file, exit 0
#   escape    ESC at the question: user abort, exit 1
#   pause     ESC at the closing pause: the conversion is done, exit 1
#   damaged   a year file whose list loops: fatal end, that year file as it was
#   foreign   a year file name held by another file: reported, not written over
# The expected year files are put together here field by field from the file
# format, independently of the program.
set -uo pipefail
prog=$1 src=$2 scenario=$3
. "$src/tests/e2e/lib.sh"

fixture=$E2E_DIR/c
mkdir -p "$fixture"
export DOSDRIVE_C=$fixture

# Days from 1 January 1922 (day numbers) and from 1 January 1900 (old ones).
days_since() { echo $((($(date -u -d "$2" +%s) - $(date -u -d "$1" +%s)) / 86400)); }
day() { days_since 1922-01-01 "$1"; }
old_day() { days_since 1900-01-01 "$1"; }

# Little-endian writes into a file at a byte offset.
w8() { printf "\\x$(printf %02x "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
w16() { w8 "$1" "$2" $(($3 & 255)); w8 "$1" $(($2 + 1)) $(($3 >> 8 & 255)); }
wtext() { printf '%s' "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
zeros() { head -c "$2" /dev/zero >> "$1"; }

# old_month NAME DATE LINE... [-- DATE LINE...]: an old month file, one day
# block per date (lines ended by NUL, the block by Ctrl-Z, padded to 128).
old_month() {
    local name=$1 f=$fixture/$1 blocks=$E2E_DIR/blocks entry=0 offset=128 b
    shift
    : > "$f"; zeros "$f" 128
    : > "$blocks"
    while [ $# -gt 0 ]; do
        local date=$1; shift
        b=$E2E_DIR/block; : > "$b"
        while [ $# -gt 0 ] && [ "$1" != -- ]; do printf '%s\0' "$1" >> "$b"; shift; done
        [ $# -gt 0 ] && shift
        printf '\x1a' >> "$b"
        while [ "$(stat -c %s "$b")" -lt 128 ]; do printf ' ' >> "$b"; done
        w16 "$f" $((entry * 4)) "$(old_day "$date")"
        w16 "$f" $((entry * 4 + 2)) "$offset"
        offset=$((offset + $(stat -c %s "$b")))
        cat "$b" >> "$blocks"
        entry=$((entry + 1))
    done
    cat "$blocks" >> "$f"
}

# Expected year files.
year_header() {   # FILE YEAR RECORD_COUNT
    : > "$1"; zeros "$1" 1024
    w16 "$1" 0 $((0x9119)); w16 "$1" 8 "$3"; w16 "$1" 10 "$2"
    w16 "$1" 12 "$(day "$2-01-01")"
}
slot() { echo $((($1 - 1) * 64 + 1024)); }
grow() { local want=$(($(slot "$2") + 64)) have; have=$(stat -c %s "$1"); [ "$have" -lt "$want" ] && zeros "$1" $((want - have)); true; }
index() { w16 "$1" $((14 + 2 * $2)) "$3"; }   # FILE I RECORD
day_record() {   # FILE N DATE FIRST SLOT...
    local f=$1 n=$2 date=$3 first=$4 o s byte
    shift 4
    grow "$f" "$n"; o=$(slot "$n")
    w16 "$f" "$o" $((0x9219)); w16 "$f" $((o + 4)) "$first"; w16 "$f" $((o + 6)) "$(day "$date")"
    declare -A map=()
    for s; do map[$((s / 8))]=$((${map[$((s / 8))]:-0} | (0x80 >> (s % 8)))); done
    for byte in "${!map[@]}"; do w8 "$f" $((o + 8 + byte)) "${map[$byte]}"; done
}
appointment() {   # FILE N DATE HOUR MINUTE FLAGS NEXT TEXT
    local f=$1 o
    grow "$f" "$2"; o=$(slot "$2")
    w16 "$f" "$o" $((0x9319)); w8 "$f" $((o + 2)) "$6"; w16 "$f" $((o + 4)) "$7"
    w16 "$f" $((o + 6)) "$(day "$3")"
    w8 "$f" $((o + 10)) "$5"; w8 "$f" $((o + 11)) "$4"; w8 "$f" $((o + 12)) "$5"; w8 "$f" $((o + 13)) "$4"
    wtext "$f" $((o + 14)) "$8"
}

folder() { (cd "$fixture" && LC_ALL=C ls -A | tr '\n' ' '); }
expect_folder() { local got; got=$(folder); [ "$got" = "$1" ] || e2e_fail "folder holds '$got', expected '$1'"; }
expect_row() {
    local got
    got=$(e2e_screen | sed -n "$(($1 + 1))p")
    [[ "$got" == "$2"* ]] || e2e_fail "row $1 is '$got', expected '$2...'"
}
expect_same() {   # FILE EXPECTED
    cmp "$1" "$2" >/dev/null 2>&1 && return
    echo "--- got $(basename "$1")"; od -A d -t x1 "$1" | head -40
    echo "--- expected"; od -A d -t x1 "$2" | head -40
    e2e_fail "$(basename "$1") differs from the expected bytes"
}

start() {
    e2e_start "$fixture" "$prog"
    e2e_wait "Do you wish to do the conversion?"
    e2e_wait "Appointment Files Convert Program"
    e2e_wait "Version 4.30"
    e2e_wait "is the year of files you wish to delete."
}

# The fixture: two months of 1990, one of 1991, names that are skipped.
old_month AP031990.ZOL 1990-03-05 "9:00 Pay rent" "@10:30 Meeting" "No time" "Dentist 2:15pm" \
    -- 1990-03-06 "8:00 Breakfast"
old_month AP041990.ZOL 1990-04-02 "12:30 PM Lunch" "10:30"
old_month AP011991.ZOL 1991-01-01 "7:45 New year"
old_month AP131990.ZOL 1990-12-01 "9:00 skipped"
old_month AP011921.ZOL 1921-01-01 "9:00 skipped"
old_month AP0190.ZOL 1990-01-01 "9:00 skipped"

want1990=$E2E_DIR/want1990 want1991=$E2E_DIR/want1991
year_header "$want1990" 1990 8
index "$want1990" 63 1; index "$want1990" 64 5; index "$want1990" 91 7
day_record "$want1990" 1 1990-03-05 3 252 126 171
appointment "$want1990" 2 1990-03-05 21 0 0 0 "ay rent"
appointment "$want1990" 3 1990-03-05 10 30 1 4 "Meeting"
appointment "$want1990" 4 1990-03-05 14 15 0 2 "Dentist "
day_record "$want1990" 5 1990-03-06 6 96
appointment "$want1990" 6 1990-03-06 8 0 0 0 "Breakfast"
day_record "$want1990" 7 1990-04-02 8 150
appointment "$want1990" 8 1990-04-02 12 30 0 0 "Lunch"
year_header "$want1991" 1991 2
index "$want1991" 0 1
day_record "$want1991" 1 1991-01-01 2 93
appointment "$want1991" 2 1991-01-01 7 45 0 0 "New year"

old_files="AP011921.ZOL AP011991.ZOL AP0190.ZOL AP031990.ZOL AP041990.ZOL AP131990.ZOL "
converted="AP011921.ZOL AP011991.ZOL AP0190.ZOL AP031990.ZOL AP041990.ZOL AP131990.ZOL AP1990.ZOL AP1991.ZOL "

expect_conversion_screen() {
    expect_row 0 "ZOL Appointment Convert 4.30"
    e2e_screen | sed -n 1p | grep -qF "Oakfield Systems" || e2e_fail "no maker on the title bar"
    expect_row 1 "╔══════"
    expect_row 2 "║                                                                              ║"
    expect_row 3 "║   Converting file: AP011991.ZOL"
    expect_row 4 "║      1-01-1991  7:45 'New year'"
    expect_row 5 "║   Converting file: AP031990.ZOL"
    expect_row 6 "║      3-05-1990 21:00 'ay rent'"
    expect_row 7 "║      3-05-1990 10:30 'Meeting'"
    expect_row 8 "║      3-05-1990 14:15 'Dentist '"
    expect_row 9 "║      3-06-1990  8:00 'Breakfast'"
    expect_row 10 "║   Converting file: AP041990.ZOL"
    expect_row 11 "║      4-02-1990 12:30 'Lunch'"
    expect_row 12 "║                                                                              ║"
    expect_row 22 "║$(printf "%39s" "")Hit any key to continue, ESC to abort"
}

case $scenario in
convert|twice|pause)
    start
    e2e_keys y
    e2e_wait "Hit any key to continue, ESC to abort"
    expect_conversion_screen
    expect_folder "$converted"
    expect_same "$fixture/AP1990.ZOL" "$want1990"
    expect_same "$fixture/AP1991.ZOL" "$want1991"
    if [ "$scenario" = pause ]; then
        e2e_keys Escape
        e2e_expect_exit 1
        expect_row 0 "Program terminated by user"
    else
        e2e_keys Enter
        e2e_expect_exit 0
    fi
    if [ "$scenario" = twice ]; then
        _e2e_tmux kill-server >/dev/null 2>&1
        start
        e2e_keys Y
        e2e_wait "Hit any key to continue, ESC to abort"
        expect_conversion_screen
        e2e_keys Enter
        e2e_expect_exit 0
    fi
    expect_folder "$converted"
    expect_same "$fixture/AP1990.ZOL" "$want1990"
    expect_same "$fixture/AP1991.ZOL" "$want1991"
    ;;
no)
    start
    e2e_keys x Enter n
    e2e_expect_exit 0
    expect_folder "$old_files"
    ;;
escape)
    start
    e2e_keys Escape
    e2e_expect_exit 1
    expect_row 0 "Program terminated by user"
    expect_folder "$old_files"
    ;;
damaged)
    # AP1990.ZOL: the one appointment of 5 March links to itself.
    damaged=$E2E_DIR/damaged
    year_header "$damaged" 1990 2
    index "$damaged" 63 1
    day_record "$damaged" 1 1990-03-05 2 96
    appointment "$damaged" 2 1990-03-05 8 0 0 2 "Loop"
    cp "$damaged" "$fixture/AP1990.ZOL"
    start
    e2e_keys y
    e2e_expect_exit 1
    expect_row 0 "New appointment file read error"
    # AP1991.ZOL came first and is complete; AP1990.ZOL is as it was.
    expect_folder "$converted"
    expect_same "$fixture/AP1990.ZOL" "$damaged"
    expect_same "$fixture/AP1991.ZOL" "$want1991"
    ;;
foreign)
    printf 'not a year file' > "$fixture/AP1990.ZOL"
    start
    e2e_keys y
    e2e_wait "Hit any key to continue, ESC to abort"
    expect_row 3 "║   Converting file: AP011991.ZOL"
    expect_row 5 "║   Converting file: AP031990.ZOL"
    expect_row 6 "║     ERROR: file AP1990.ZOL is not a year file"
    expect_row 7 "║   Converting file: AP041990.ZOL"
    expect_row 8 "║     ERROR: file AP1990.ZOL is not a year file"
    expect_row 9 "║                      "
    e2e_keys Enter
    e2e_expect_exit 0
    expect_folder "$converted"
    [ "$(cat "$fixture/AP1990.ZOL")" = "not a year file" ] || e2e_fail "AP1990.ZOL was written over"
    expect_same "$fixture/AP1991.ZOL" "$want1991"
    ;;
*)
    e2e_fail "unknown scenario $scenario"
    ;;
esac
echo "calmove e2e $scenario: ok"
