# The fixture of the calmove end-to-end tests (e2e/*.sh here): old month
# files in a folder mapped as drive C:, and the year files expected from
# them, put together field by field from the file format by the writers
# of tests/e2e/lib.sh, independently of the program.  Source this after tests/e2e/lib.sh, with
# bin set (the test's first argument).
#
#   calmove_start            start calmove, wait for its question
#   calmove_convert          calmove_start, Y, wait for the closing pause;
#                            the screen, the folder and the year files
#   expect_conversion_screen the lines of the conversion of the fixture
#   expect_converted         the folder and the two year files
#   old_month, year_header, index, day_record, appointment: the formats

prog=$bin/zol-calmove
fixture=$E2E_DIR/c
mkdir -p "$fixture"
export DOSDRIVE_C=$fixture

# old_month NAME DATE LINE... [-- DATE LINE...]: e2e_old_month in the fixture.
old_month() { local name=$1; shift; e2e_old_month "$fixture/$name" "$@"; }

# Expected year files (the writers of tests/e2e/lib.sh).
year_header() { e2e_year_header "$@"; }    # FILE YEAR RECORD_COUNT
index() { e2e_year_index "$@"; }           # FILE I RECORD
day_record() { e2e_day_record "$@"; }      # FILE N DATE FIRST SLOT...
appointment() { e2e_appointment "$@"; }    # FILE N DATE HOUR MINUTE FLAGS NEXT TEXT

calmove_start() {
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
    e2e_expect_row_start 0 "ZOL Appointment Convert 4.30"
    e2e_row 0 | grep -qF "Oakfield Systems" || e2e_fail "no maker on the title bar"
    e2e_expect_row_start 1 "╔══════"
    e2e_expect_row_start 2 "║                                                                              ║"
    e2e_expect_row_start 3 "║   Converting file: AP011991.ZOL"
    e2e_expect_row_start 4 "║      1-01-1991  7:45 'New year'"
    e2e_expect_row_start 5 "║   Converting file: AP031990.ZOL"
    e2e_expect_row_start 6 "║      3-05-1990 21:00 'ay rent'"
    e2e_expect_row_start 7 "║      3-05-1990 10:30 'Meeting'"
    e2e_expect_row_start 8 "║      3-05-1990 14:15 'Dentist '"
    e2e_expect_row_start 9 "║      3-06-1990  8:00 'Breakfast'"
    e2e_expect_row_start 10 "║   Converting file: AP041990.ZOL"
    e2e_expect_row_start 11 "║      4-02-1990 12:30 'Lunch'"
    e2e_expect_row_start 12 "║                                                                              ║"
    e2e_expect_row_start 22 "║$(printf "%39s" "")Hit any key to continue, ESC to abort"
}

expect_converted() {
    e2e_expect_folder "$fixture" "$converted"
    e2e_expect_bytes "$want1990" "$fixture/AP1990.ZOL"
    e2e_expect_bytes "$want1991" "$fixture/AP1991.ZOL"
}

calmove_convert() {
    calmove_start
    e2e_keys y
    e2e_wait "Hit any key to continue, ESC to abort"
    expect_conversion_screen
    expect_converted
}
