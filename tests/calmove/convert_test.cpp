// Conversion of old month files: the parse of a line, day blocks, the scan
// of the directory, the messages, and converting twice.
#include <filesystem>
#include "calmove_fixture.h"
#include "calmove/convert.h"
#include "calmove/yearfile.h"

// Old month files, or single lines of them, go through the converter on a scratch DOS drive, and
// the outcome is checked on the memory screen, in the year file's bytes and in the counters. The
// tests enter at three levels: a line or block, which needs open_year_file before and
// close_year_file after it; one month file by name; and the search of the whole directory. The
// review and dry-run switches, the counters and planted faults outlive a test, so each switch or
// fault is put back after use, and counters are cleared or compared with an earlier copy.
class ConvertTest : public CalmoveTest {};

// Day numbers count from 1 January 1922, which makes this one 24837. Subtracting it from a day of
// 1990 gives that day's index entry: 1 March is entry 59.
static const uint16_t Y1990 = day_of(1990, 1, 1);

TEST_F(ConvertTest, ParseLineTable) {
    std::string long_text = "Board meeting about the budget of the next year and more"; // 57
    struct Case {
        std::string line;
        std::string printed; // text of the progress line; empty: none
        bool stored;
        Stored want;
    };
    // The time may stand anywhere in the line and is cut out of the text. An hour takes at most
    // two digits and must stay below 24, so 24:00 gives 4:00 and leaves the 2 in the text. Where
    // the minutes are out of range, as in 11:60, the search goes on to the next colon. A lone a or
    // p after the time counts as am or pm even at the start of a word, so "Pay rent" at 9:00
    // becomes "ay rent" at 21:00. Any @ marks the appointment and is dropped.
    const std::vector<Case> cases = {
        {"10:30 Meeting", "10:30 'Meeting'", true, {10, 30, 0, "Meeting"}},
        {"9:00 Pay rent", "21:00 'ay rent'", true, {21, 0, 0, "ay rent"}},
        {"Dentist 2:15pm", "14:15 'Dentist '", true, {14, 15, 0, "Dentist "}},
        {"12:00 am Breakfast", " 0:00 'Breakfast'", true, {0, 0, 0, "Breakfast"}},
        {"12:30 PM Lunch", "12:30 'Lunch'", true, {12, 30, 0, "Lunch"}},
        {"12:00 pm Noon", "12:00 'Noon'", true, {12, 0, 0, "Noon"}},
        {"11:15 a x", "11:15 'x'", true, {11, 15, 0, "x"}},
        {"1:00 pMeet", "13:00 'eet'", true, {13, 0, 0, "eet"}},
        {"9:00 A.M. Dentist", " 9:00 'M. Dentist'", true, {9, 0, 0, "M. Dentist"}},
        {"10 : 30, Board", "10:30 'Board'", true, {10, 30, 0, "Board"}},
        {"\t.,9:5 x", " 9:05 'x'", true, {9, 5, 0, "x"}},
        {"9 :\t05\tx", " 9:05 'x'", true, {9, 5, 0, "x"}},
        {"10.30 Meeting", "", false, {}},
        {"24:00 x", " 4:00 '2x'", true, {4, 0, 0, "2x"}},
        {"123:45 x", "23:45 '1x'", true, {23, 45, 0, "1x"}},
        {"11:60 x 1:05 y", " 1:05 '11:60 x y'", true, {1, 5, 0, "11:60 x y"}},
        {"99999999999999999999:30 x",
         " 9:30 '9999999999999999999x'",
         true,
         {9, 30, 0, "9999999999999999999x"}},
        {"10:30", "", false, {}},
        {"10:30 pm ., ", "", false, {}},
        {"No time here", "", false, {}},
        {"10: x", "", false, {}},
        {"", "", false, {}},
        {"@10:30 Call", "10:30 'Call'", true, {10, 30, 1, "Call"}},
        {"Call @@ 10:30", "10:30 'Call  '", true, {10, 30, 1, "Call  "}},
        {"Lunch@Joe's 12:00", "12:00 'LunchJoe's '", true, {12, 0, 1, "LunchJoe's "}},
        {"@ @", "", false, {}},
        {"8:00 " + long_text,
         " 8:00 '" + long_text + "'",
         true,
         {8, 0, 0, long_text.substr(0, 49)}},
    };
    ASSERT_TRUE(open_year_file(1990));
    for (size_t k = 0; k < cases.size(); k++) {
        // A cleared screen puts this case's output on row 0; row 1 is added below so that an
        // unexpected second line also fails the comparison.
        reset_screen();
        char line[2048];
        snprintf(line, sizeof line, "%s", cases[k].line.c_str());
        // Each case gets a day of its own, so the cases cannot become neighbours or duplicates in
        // one list. The expected date is written as January, which limits the table to 31 cases.
        uint16_t day = uint16_t(Y1990 + k);
        parse_appointment_line(day, line);
        std::string printed = row(0) + row(1);
        if (cases[k].printed.empty()) {
            EXPECT_EQ(printed, "") << cases[k].line;
        } else {
            char date[32];
            snprintf(date, sizeof date, " 1-%02d-1990 ", int(k) + 1);
            EXPECT_EQ(printed, "  " + std::string(date) + cases[k].printed) << cases[k].line;
        }
    }
    // The stored half is checked in a second pass, once the year file is closed and its bytes can
    // be read from the host.
    close_year_file();
    Bytes file = read_file("AP1990.ZOL");
    for (size_t k = 0; k < cases.size(); k++) {
        // A line without a time or without text expects an empty list, so it must leave nothing
        // under its day. The over-long text is printed whole but stored as its first 49
        // characters.
        std::vector<Stored> want;
        if (cases[k].stored) want.push_back(cases[k].want);
        EXPECT_EQ(stored_day(file, unsigned(k)), want) << cases[k].line;
    }
}

// --review: the lines where the rule took a/p (am/pm) from the start of a
// word, texts cut at the store's width, lines without a time; the same
// appointments stored (in a dry run) as without it.
TEST_F(ConvertTest, ReviewTable) {
    struct Case {
        std::string line;
        std::string finding; // empty: no review line
    };
    // A finding needs a letter right after the a, p, am or pm that was taken: "Ambulance" has one
    // after am, while "A.M." has a full stop and "a x" a blank. An hour already past noon is not
    // raised, so "@22:00 Party" stays at 22:00 but is still reported. A time with no text, like an
    // empty line, gives no finding.
    const std::vector<Case> cases = {
        {"9:00 Peter visits", "pm taken from a word, stored as 21:00"},
        {"10:00 Anna's birthday", "am taken from a word, stored as 10:00"},
        {"11:00 Ambulance drill", "am taken from a word, stored as 11:00"},
        {"@22:00 Party", "pm taken from a word, stored as 22:00"},
        {"9:00 Pay rent", "pm taken from a word, stored as 21:00"},
        {"1:00 pMeet", "pm taken from a word, stored as 13:00"},
        {"8:00 p\x84rchen", "pm taken from a word, stored as 20:00"}, // an accented letter
        {"9:00 A.M. Dentist", ""},
        {"Dentist 2:15pm", ""},
        {"12:30 PM Lunch", ""},
        {"11:15 a x", ""},
        {"10:30 Meeting", ""},
        {"10:30", ""},
        {"", ""},
        {"No time here", "no time, not stored"},
        {"10.30 Meeting", "no time, not stored"},
        {"8:00 " + std::string(50, 'L'), "text cut to 49 characters"},
        {"8:00 " + std::string(49, 'L'), ""},
    };
    convert_review = true;
    // The counts run on from earlier tests, so only the difference from this copy is compared.
    ReviewCounts before = review_counts;
    ASSERT_TRUE(open_year_file(1990));
    unsigned words = 0, cut = 0, none = 0;
    for (size_t k = 0; k < cases.size(); k++) {
        reset_screen();
        char line[2048];
        snprintf(line, sizeof line, "%s", cases[k].line.c_str());
        parse_appointment_line(uint16_t(Y1990 + k), line);
        std::string first = row(0), second = row(1);
        // With the review on, the progress line is not printed either: "10:30 Meeting" is stored
        // and leaves the screen blank.
        if (cases[k].finding.empty()) {
            EXPECT_EQ(first + second, "") << cases[k].line;
            continue;
        }
        char head[64];
        // A direct call of parse_appointment_line, with no block around it, reports its line as
        // number 0.
        snprintf(head, sizeof head, "   1990-01-%02d line 0: ", int(k) + 1);
        EXPECT_EQ(first, head + cases[k].finding) << cases[k].line;
        EXPECT_EQ(second, "    '" + cases[k].line + "'") << cases[k].line;
        // The expected counts come from the finding texts themselves, each test adding 0 or 1, so
        // a new row in the table needs no other change. The present rows give 7 words, 1 cut and 2
        // without a time.
        words += cases[k].finding.find("word") != std::string::npos;
        cut += cases[k].finding.find("cut") != std::string::npos;
        none += cases[k].finding.find("no time") != std::string::npos;
    }
    close_year_file();
    convert_review = false;
    EXPECT_EQ(review_counts.words - before.words, words);
    EXPECT_EQ(review_counts.cut - before.cut, cut);
    EXPECT_EQ(review_counts.no_time - before.no_time, none);
    // What is stored is the rule's: "eter visits" at 21:00.
    EXPECT_EQ(stored_day(read_file("AP1990.ZOL"), 0),
              (std::vector<Stored>{{21, 0, 0, "eter visits"}}));
}

TEST_F(ConvertTest, DayBlockLines) {
    ASSERT_TRUE(open_year_file(1990));
    char block[2048];
    // The length 15 is given because the string would otherwise end at its first NUL: 6 characters
    // and two NULs, then 6 and one. The second NUL in a row makes an empty line, which is passed
    // over. The Ctrl-Z stands in a literal of its own, since the digits after it would be read as
    // part of the hex escape.
    std::string b = std::string(
                        "8:00 x\0\0"
                        "9:00 y\0",
                        15) +
                    "\x1a"
                    "10:00 after the end";
    b.resize(200, 'x');
    memcpy(block, b.data(), b.size());
    parse_day_block(Y1990, block, unsigned(b.size()));
    memset(block, 0, sizeof block);
    // 26 is Ctrl-Z again, here as the first byte, so the block ends before any line and the second
    // day gets no entry in the index.
    block[0] = 26;
    parse_day_block(Y1990 + 1, block, 200); // an empty block
    close_year_file();
    Bytes file = read_file("AP1990.ZOL");
    EXPECT_EQ(stored_day(file, 0), (std::vector<Stored>{{8, 0, 0, "x"}, {9, 0, 0, "y"}}));
    EXPECT_EQ(get16(file, 14 + 2), 0u);
}

TEST_F(ConvertTest, BlockWithoutCtrlZEndsAtTheBytesRead) {
    // The first block leaves a line in the buffer past the bytes of the
    // second, which holds no Ctrl-Z: that line is not the second day's.
    std::string first = day_block({"9:00 First"});
    // Blanks fill the block to 140 bytes, so the stale line starts at byte 141. The NUL is a
    // separate literal because "\0" joined to the 11 would be read as one octal escape, a tab.
    first += std::string(140 - first.size(), ' ') + std::string(
                                                        "\0"
                                                        "11:00 Stale\0\x1a",
                                                        14);
    first.resize(600, 'f');
    // 13 and 117 make 130 bytes: enough for the 128-byte minimum, yet short of the stale line at
    // byte 141. Parsing past the bytes read would store "Stale" under 2 March.
    std::string second = std::string("10:00 Second\0", 13) + std::string(117, 'x');
    write_file("AP031990.ZOL",
               month_file({{old_day_of(1990, 3, 1), first}, {old_day_of(1990, 3, 2), second}}));
    convert_month_file("AP031990.ZOL", 3, 1990);
    Bytes file = read_file("AP1990.ZOL");
    EXPECT_EQ(stored_day(file, day_of(1990, 3, 1) - Y1990),
              (std::vector<Stored>{{9, 0, 0, "First"}}));
    EXPECT_EQ(stored_day(file, day_of(1990, 3, 2) - Y1990),
              (std::vector<Stored>{{10, 0, 0, "Second"}}));
    EXPECT_EQ(screen_text(),
              "Converting file: AP031990.ZOL\n"
              "   3-01-1990  9:00 'First'\n"
              "   3-02-1990 10:00 'Second'\n");
}

TEST_F(ConvertTest, LongBlockUsesAtMost2046Bytes) {
    // Bytes 2046 on are not read as part of the block.
    std::string over = std::string("7:00 c\0", 7);
    // The filler makes one long line without a time that runs up to byte 2045. Were byte 2046 read
    // too, "8:00 z" would join that line and give it a time, and "9:00 w" would follow as another
    // appointment.
    over.resize(2046, 'y');
    over += "8:00 z";
    over += std::string(
        "\0"
        "9:00 w\0",
        8);
    // A last line that ends at byte 2045 is read whole, and nothing after.
    std::string up_to = std::string(2039, 'y') + std::string(
                                                     "\0"
                                                     "8:05 z",
                                                     7);
    // Text straight after the limit shows where the last line is cut: its text must be "z", not
    // "zmore".
    up_to += std::string(
        "more\0"
        "9:00 w\0",
        12);
    ASSERT_EQ(up_to.substr(2040, 6), "8:05 z");
    write_file("AP011990.ZOL",
               month_file({{old_day_of(1990, 1, 1), over}, {old_day_of(1990, 1, 2), up_to}}));
    convert_month_file("AP011990.ZOL", 1, 1990);
    Bytes file = read_file("AP1990.ZOL");
    EXPECT_EQ(stored_day(file, 0), (std::vector<Stored>{{7, 0, 0, "c"}}));
    EXPECT_EQ(stored_day(file, 1), (std::vector<Stored>{{8, 5, 0, "z"}}));
}

TEST_F(ConvertTest, ScanSkipsNamesAndConvertsTwiceToTheSameFiles) {
    std::string block = day_block({"10:00 x"});
    auto month = [&](int y, unsigned m) { return month_file({{old_day_of(y, m, 1), block}}); };
    // 1922 and 2079 are the first and last years accepted; the skipped names below include 1921
    // and 2080, and the months 00 and 13.
    write_file("AP011922.ZOL", month(1922, 1));
    write_file("AP122079.ZOL", month(2079, 12));
    // Another month's day goes under its own day; a day of another year is
    // printed but not stored.
    write_file("AP021990.ZOL", month_file({{old_day_of(1990, 7, 4), block},
                                           {old_day_of(1989, 12, 31), block},
                                           {0, block},
                                           {old_day_of(1990, 7, 5), block}}));
    const char* skipped[] = {"AP001990.ZOL", "AP131990.ZOL", "AP011921.ZOL", "AP012080.ZOL",
                             "AP0119.ZOL",   "APX11990.ZOL", "AP01199X.ZOL", "AP1990.ZOX"};
    // Each of these holds a valid month, so only its name can keep it from being converted.
    for (const char* name : skipped) write_file(name, month(1990, 1));
    // 50 bytes are less than the 128-byte index, so the file is reported, and no AP1991.ZOL is
    // made for it.
    write_file("AP051991.ZOL", Bytes(50, 0));

    convert_all_month_files();
    const std::string screen =
        "Converting file: AP011922.ZOL\n"
        "   1-01-1922 10:00 'x'\n"
        "Converting file: AP021990.ZOL\n"
        "   7-04-1990 10:00 'x'\n"
        "  12-31-1989 10:00 'x'\n"
        "Converting file: AP051991.ZOL\n"
        "  ERROR: cannot read file AP051991.ZOL\n"
        "Converting file: AP122079.ZOL\n"
        "  12-01-2079 10:00 'x'\n";
    EXPECT_EQ(screen_text(), screen);
    std::set<std::string> want_names = {"AP011922.ZOL", "AP122079.ZOL", "AP021990.ZOL",
                                        "AP051991.ZOL", "AP1922.ZOL",   "AP1990.ZOL",
                                        "AP2079.ZOL"};
    for (const char* name : skipped) want_names.insert(name);
    EXPECT_EQ(names(), want_names);

    Bytes y1990 = read_file("AP1990.ZOL");
    // The year file is compared byte for byte: record 1 is the day, leading to record 2, the
    // appointment, whose next record of 0 ends the list. 10:00 is minute 600, which is five-minute
    // slot 120 of the busy map. 4 July is index entry 184.
    Bytes want = year_header(1990);
    set_record_count(want, 2);
    unsigned i = day_of(1990, 7, 4) - Y1990;
    set_day_index(want, i, 1);
    put_day_record(want, 1, day_of(1990, 7, 4), 2, {120});
    put_appointment(want, 2, day_of(1990, 7, 4), 10, 0, false, 0, "x");
    EXPECT_EQ(y1990, want);
    Bytes y1922 = read_file("AP1922.ZOL"), y2079 = read_file("AP2079.ZOL");
    EXPECT_EQ(stored_day(y2079, day_of(2079, 12, 1) - day_of(2079, 1, 1)),
              (std::vector<Stored>{{10, 0, 0, "x"}}));

    // The second run meets its own year files in the directory and must not take them for month
    // files. It prints the same lines again, but adds no record and changes no byte.
    reset_screen();
    convert_all_month_files();
    EXPECT_EQ(screen_text(), screen);
    EXPECT_EQ(read_file("AP1990.ZOL"), y1990);
    EXPECT_EQ(read_file("AP1922.ZOL"), y1922);
    EXPECT_EQ(read_file("AP2079.ZOL"), y2079);
    EXPECT_EQ(names(), want_names);
}

TEST_F(ConvertTest, MonthsOfOneYearMergeInOrder) {
    write_file("AP031990.ZOL", month_file({{old_day_of(1990, 3, 1), day_block({"9:00 March"})}}));
    write_file("AP041990.ZOL", month_file({{old_day_of(1990, 3, 1), day_block({"8:00 Fourth"})}}));
    convert_all_month_files();
    // The file for month 03 is read first, yet its 9:00 comes second: a day's list is ordered by
    // time, not by arrival.
    EXPECT_EQ(stored_day(read_file("AP1990.ZOL"), day_of(1990, 3, 1) - Y1990),
              (std::vector<Stored>{{8, 0, 0, "Fourth"}, {9, 0, 0, "March"}}));
}

TEST_F(ConvertTest, EmptyDirectoryPrintsNothing) {
    convert_all_month_files();
    EXPECT_EQ(screen_text(), "");
    EXPECT_TRUE(names().empty());
}

TEST_F(ConvertTest, OldFileErrorsSkipTheFile) {
    Bytes good = month_file({{old_day_of(1990, 1, 2), day_block({"10:00 x"})}});
    // A block of fewer than 128 bytes is skipped.
    Bytes short_block = month_file({{old_day_of(1990, 1, 3), std::string("11:00 y\0\x1a", 9)}});
    write_file("AP011990.ZOL", short_block);
    convert_month_file("AP011990.ZOL", 1, 1990);
    // The year file is made even though no block was usable, and it holds the bare header with no
    // records.
    EXPECT_EQ(read_file("AP1990.ZOL"), year_header(1990));

    reset_screen();
    Bytes header_only = good;
    // One byte short of the 128-byte index counts as unreadable, although the start of a good file
    // is there.
    header_only.resize(127);
    write_file("AP021990.ZOL", header_only);
    convert_month_file("AP021990.ZOL", 2, 1990);
    EXPECT_EQ(screen_text(),
              "Converting file: AP021990.ZOL\n"
              "  ERROR: cannot read file AP021990.ZOL\n");

    reset_screen();
    write_file("AP031990.ZOL", good);
    // The second argument is the number of calls let through before the failure, so 0 fails the
    // very first open, that of the month file.
    fault_set(FAULT_OPEN, 0, 13 /* EACCES */);
    convert_month_file("AP031990.ZOL", 3, 1990);
    fault_clear();
    EXPECT_EQ(screen_text(),
              "Converting file: AP031990.ZOL\n"
              "  ERROR: cannot open file AP031990.ZOL\n");

    // A year file that cannot be written: the month is skipped, the next
    // month file is converted.
    reset_screen();
    // 100 bytes of 1 are no year file. The conversion must refuse to write over them, and the
    // check below finds them unchanged.
    write_file("AP1991.ZOL", Bytes(100, 1));
    write_file("AP011991.ZOL", month_file({{old_day_of(1991, 1, 2), day_block({"10:00 x"})}}));
    write_file("AP021992.ZOL", month_file({{old_day_of(1992, 2, 2), day_block({"10:00 z"})}}));
    convert_all_month_files();
    // Only this part of the screen is compared, because the 1990 month files from the steps above
    // are still in the directory and print lines too.
    EXPECT_NE(screen_text().find("Converting file: AP011991.ZOL\n"
                                 "  ERROR: file AP1991.ZOL is not a year file\n"
                                 "Converting file: AP021990.ZOL\n"),
              std::string::npos)
        << screen_text();
    EXPECT_EQ(read_file("AP1991.ZOL"), Bytes(100, 1));
    // Entry 32 is 2 February: 31 days of January, then one more.
    EXPECT_EQ(stored_day(read_file("AP1992.ZOL"), 32), (std::vector<Stored>{{10, 0, 0, "z"}}));
}

// A search that fails, or that would show two host files as one name, is
// reported; the old files it did not list stay unconverted.
TEST_F(ConvertTest, FailedSearchAndNameClashAreReported) {
    Bytes march = month_file({{old_day_of(1990, 3, 1), day_block({"9:00 March"})}});
    write_file("AP031990.ZOL", march);
    write_file("ap031990.zol", march);
    convert_all_month_files();
    EXPECT_EQ(screen_text(),
              "  ERROR: AP031990.ZOL and ap031990.zol are one DOS name, not converted\n");
    // Neither of the two files is converted, and no year file appears.
    EXPECT_EQ(names(), (std::set<std::string>{"AP031990.ZOL", "ap031990.zol"}));

    reset_screen();
    // The bare name works because the scratch drive is also the current directory.
    std::remove("ap031990.zol");
    fault_set(FAULT_READDIR, 0, 5 /* EIO */);
    convert_all_month_files();
    fault_clear();
    EXPECT_EQ(screen_text(), "  ERROR: cannot read the directory (not readable)\n");
    EXPECT_EQ(names(), std::set<std::string>{"AP031990.ZOL"});
}

// A day block that cannot be read (a failed read, not a short one) leaves
// the year file as it was: a later run converts the whole month.
TEST_F(ConvertTest, UnreadableBlockLeavesTheYearFileAsItWas) {
    write_file("AP031990.ZOL", month_file({{old_day_of(1990, 3, 1), day_block({"9:00 March"})},
                                           {old_day_of(1990, 3, 2), day_block({"8:00 Next"})}}));
    // The header and the first block (its bytes and the end of the file);
    // then the second block fails.
    fault_set(FAULT_READ, 3, 5 /* EIO */);
    convert_month_file("AP031990.ZOL", 3, 1990);
    fault_clear();
    EXPECT_EQ(screen_text(),
              "Converting file: AP031990.ZOL\n"
              "   3-01-1990  9:00 'March'\n"
              "  ERROR: cannot read file AP031990.ZOL\n");
    // The first day was already printed, yet no AP1990.ZOL exists: nothing of a month reaches the
    // disk until all its blocks have been read.
    EXPECT_EQ(names(), std::set<std::string>{"AP031990.ZOL"});
}

// A dry run counts what the real run then stores: the months of one year
// meet the appointments of the months before them, also with another
// year's month in between and over a year file already there.
TEST_F(ConvertTest, DryRunCountsWhatTheRunStores) {
    auto month = [](int y, unsigned m, unsigned d, const char* line) {
        return month_file({{old_day_of(y, m, d), day_block({line})}});
    };
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, Bytes>> files;
        unsigned long stored, duplicate;
    };
    // Files are converted in name order, so AP011991 comes between the two months of 1990. The dry
    // run must therefore still know the first month's appointment after working on another year,
    // or it would count 3 stored and no duplicate.
    const Case cases[] = {
        {"one day in two months",
         {{"AP011990.ZOL", month(1990, 1, 5, "10:30 Meeting")},
          {"AP021990.ZOL", month(1990, 1, 5, "10:30 Meeting")}},
         1,
         1},
        {"another year between",
         {{"AP011990.ZOL", month(1990, 1, 5, "10:30 Meeting")},
          {"AP011991.ZOL", month(1991, 1, 5, "10:30 Meeting")},
          {"AP021990.ZOL", month(1990, 1, 5, "10:30 Meeting")}},
         2,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : c.files) write_file(name, bytes);
        std::set<std::string> before = names();
        year_file_dry_run = true;
        appointment_counts = {};
        convert_all_month_files();
        year_file_dry_run = false;
        EXPECT_EQ(names(), before);
        // The dry run's counts are copied before the real run clears and refills the same counter.
        AppointmentCounts dry = appointment_counts;
        appointment_counts = {};
        convert_all_month_files();
        EXPECT_EQ(appointment_counts.stored, c.stored);
        EXPECT_EQ(appointment_counts.duplicate, c.duplicate);
        EXPECT_EQ(dry.stored, c.stored);
        EXPECT_EQ(dry.duplicate, c.duplicate);
        // Over the year files the run made, everything is a duplicate.
        year_file_dry_run = true;
        appointment_counts = {};
        convert_all_month_files();
        year_file_dry_run = false;
        EXPECT_EQ(appointment_counts.stored, 0u);
        // Every line that was stored or already a duplicate is now a duplicate, 3 in the second
        // case.
        EXPECT_EQ(appointment_counts.duplicate, c.stored + c.duplicate);
        // The next case uses the same file names, so it has to start from an empty directory.
        for (const std::string& name : names()) std::filesystem::remove(host(name));
    }
}
