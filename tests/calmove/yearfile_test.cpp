// The year file store: layout, order, duplicates, free list, busy map, and
// the all-at-once change of a year file with its failure ends.
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include "calmove_fixture.h"
#include <gmock/gmock.h>
#include "calmove/yearfile.h"

using ::testing::ExitedWithCode;

// Drives the year file store through open_year_file, insert_appointment and close_year_file, and
// compares the file on disk with bytes built by hand. No handle is passed between the three calls,
// so they work on one shared open file and must come in that order. Insertions change only what
// the store holds in memory, and the close puts the whole file on disk. Around this, the tests
// damage files, make host calls fail and switch on the dry run, then check the message on the top
// screen row, the file's bytes and the names left in the directory.
class YearFileTest : public CalmoveTest {};

static const uint16_t Y1990 = day_of(1990, 1, 1);

TEST_F(YearFileTest, NewFileLayoutByteByByte) {
    ASSERT_TRUE(open_year_file(1990));
    uint16_t day = day_of(1990, 3, 3);
    insert_appointment(day, 10, 30, true, "Meeting");
    insert_appointment(day, 23, 59, false, "Late");
    close_year_file();

    // Slots are numbered from 1, and a link of 0 ends a chain. The new day takes slot 1 for its
    // day record, which points to the first appointment in slot 2, which points on to slot 3. Busy
    // slots are five minutes long: 10:30 is 630 / 5 = 126 and 23:59 is 1439 / 5 = 287.
    Bytes want = year_header(1990);
    set_record_count(want, 3);
    set_day_index(want, day - Y1990, 1);
    put_day_record(want, 1, day, 2, {126, 287});
    put_appointment(want, 2, day, 10, 30, true, 3, "Meeting");
    put_appointment(want, 3, day, 23, 59, false, 0, "Late");
    EXPECT_EQ(read_file("AP1990.ZOL"), want);
    EXPECT_EQ(names(), std::set<std::string>{"AP1990.ZOL"});
    EXPECT_EQ(screen_text(), "");
}

// The chain is kept in time order, and equal times stay in the order of insertion. An entry is a
// duplicate only when day, time and text all match. The repeated "first" has to be found although
// "second" already follows it at 10:30, so comparing with the last entry of that time alone would
// not do.
TEST_F(YearFileTest, TimeOrderAndDuplicates) {
    ASSERT_TRUE(open_year_file(1990));
    uint16_t day = day_of(1990, 6, 1);
    insert_appointment(day, 10, 30, false, "first");
    insert_appointment(day, 9, 0, false, "early");
    insert_appointment(day, 10, 30, false, "second");
    insert_appointment(day, 10, 30, false, "first");     // duplicate
    insert_appointment(day, 10, 31, false, "first");     // other time
    insert_appointment(day + 1, 10, 30, false, "first"); // other day
    insert_appointment(day, 0, 0, true, "midnight");
    insert_appointment(day, 0, 0, false, "midnight"); // the mark does not count
    close_year_file();

    Bytes file = read_file("AP1990.ZOL");
    std::vector<Stored> want = {{0, 0, 1, "midnight"},
                                {9, 0, 0, "early"},
                                {10, 30, 0, "first"},
                                {10, 30, 0, "second"},
                                {10, 31, 0, "first"}};
    EXPECT_EQ(stored_day(file, day - Y1990), want);
    EXPECT_EQ(stored_day(file, day + 1 - Y1990), (std::vector<Stored>{{10, 30, 0, "first"}}));
    EXPECT_EQ(get16(file, 8), 8u); // two day records, six appointments
    // Busy map of the day: slots 0, 108, 126.
    unsigned d = get16(file, 14 + 2 * (day - Y1990));
    // The map is 36 bytes, one bit for each of 288 slots, with the high bit first. Slot 108 (9:00)
    // is byte 13, bit 4, so 0x80 >> 4 = 0x08; slot 126 is byte 15, bit 6, so 0x02. 10:30 and 10:31
    // share slot 126.
    const uint8_t* map = &file[slot_offset(d) + 8];
    Bytes busy(map, map + 36), want_busy(36, 0);
    want_busy[0] = 0x80;
    want_busy[13] = 0x08;
    want_busy[15] = 0x02;
    EXPECT_EQ(busy, want_busy);
}

TEST_F(YearFileTest, TextIsCutTo49AndComparedCut) {
    std::string sixty(60, 'a');
    for (int i = 0; i < 60; i++) sixty[i] = char('A' + i % 26);
    std::string other = sixty.substr(0, 49) + "different tail";
    ASSERT_TRUE(open_year_file(1990));
    insert_appointment(Y1990, 8, 0, false, sixty.c_str());
    insert_appointment(Y1990, 8, 0, false, other.c_str()); // same first 49: duplicate
    insert_appointment(Y1990, 8, 0, false, "");            // empty: nothing
    close_year_file();
    Bytes file = read_file("AP1990.ZOL");
    EXPECT_EQ(stored_day(file, 0), (std::vector<Stored>{{8, 0, 0, sixty.substr(0, 49)}}));
    EXPECT_EQ(get16(file, 8), 2u);
    // The text starts at byte 14 of a 64-byte slot, so 49 characters fill bytes 14 to 62 and the
    // terminator takes the last byte, 63. One more character would run into the next slot.
    EXPECT_EQ(file[slot_offset(2) + 14 + 49], 0);
}

// The day index has 366 entries, 0 to 365, whatever the length of the year. 1990 has 365 days, so
// index 365 is already 1 January 1991 and is still stored. The three days outside that range are
// dropped without using a slot: the count of 2 is one day record and one appointment.
TEST_F(YearFileTest, DaysOutsideTheYear) {
    ASSERT_TRUE(open_year_file(1990));
    insert_appointment(Y1990 - 1, 8, 0, false, "before");
    insert_appointment(Y1990 + 365, 8, 0, false, "next new year"); // index 365
    insert_appointment(Y1990 + 366, 8, 0, false, "beyond");
    insert_appointment(0xFFFF, 8, 0, false, "far");
    close_year_file();
    Bytes file = read_file("AP1990.ZOL");
    EXPECT_EQ(get16(file, 8), 2u);
    EXPECT_EQ(get16(file, 14 + 2 * 365), 1u);
    EXPECT_EQ(stored_day(file, 365), (std::vector<Stored>{{8, 0, 0, "next new year"}}));
}

// Free slots are reused from the head of their list before the file grows, and the index of a day
// is counted from the first day of the year in the header, not from the year passed to the open.
TEST_F(YearFileTest, ExistingHeaderIsUsedAsReadWithItsFreeList) {
    // A header of another year (used unchanged), reserved bytes set, three
    // slots of which 3 and then 1 are free; slot 2 holds a day of its own.
    Bytes file = year_header(1989);
    for (int o = 2; o < 6; o++) file[o] = uint8_t(0xA0 + o);
    for (unsigned o = YEAR_RESERVED_B_AT; o < YEAR_HEADER_SIZE; o++) file[o] = uint8_t(o);
    set_record_count(file, 3);
    set_free_head(file, 3);
    grow_to_slot(file, 3);
    put16(file, slot_offset(3) + 4, 1);
    put16(file, slot_offset(1) + 4, 0);
    memset(&file[slot_offset(1) + 8], 0xEE, 8); // not read
    file.push_back(0x77);                       // bytes past the slots stay
    write_file("AP1990.ZOL", file);

    uint16_t first = day_of(1989, 1, 1);
    ASSERT_TRUE(open_year_file(1990));
    insert_appointment(first + 9, 7, 5, false, "a"); // day record 3, appointment 1
    insert_appointment(first + 9, 7, 0, false, "b"); // slot 4
    close_year_file();

    Bytes want = file;
    set_free_head(want, 0);
    set_record_count(want, 4);
    set_day_index(want, 9, 3);
    // Slot 4 begins where the stray byte lay. The byte has to go before the slot is added, or the
    // expected file would be shifted by one.
    want.pop_back();
    // The day record points to slot 4, because 7:00 sorts before 7:05 although it was inserted
    // later. The busy slots are 420 / 5 = 84 and 425 / 5 = 85.
    put_day_record(want, 3, first + 9, 4, {84, 85});
    put_appointment(want, 1, first + 9, 7, 5, false, 0, "a");
    put_appointment(want, 4, first + 9, 7, 0, false, 1, "b");
    EXPECT_EQ(read_file("AP1990.ZOL"), want);
}

// Linking a new appointment changes the link of its predecessor and the busy map of the day
// record. The other bytes of both records must come through as they were, so an update may not
// rebuild a record from the known fields alone.
TEST_F(YearFileTest, ReservedFieldsOfExistingRecordsArePreserved) {
    ASSERT_TRUE(open_year_file(1990));
    insert_appointment(Y1990, 12, 0, false, "noon");
    close_year_file();
    Bytes file = read_file("AP1990.ZOL");
    file[slot_offset(1) + 2] = 0x55; // day record reserved
    file[slot_offset(1) + 50] = 0x66;
    file[slot_offset(2) + 3] = 0x44; // appointment reserved
    file[slot_offset(2) + 8] = 0x33;
    file[slot_offset(2) + 2] = 0x82; // flags of the scheduler
    write_file("AP1990.ZOL", file);

    ASSERT_TRUE(open_year_file(1990));
    insert_appointment(Y1990, 13, 0, false, "later"); // links behind slot 2
    close_year_file();
    Bytes want = file;
    set_record_count(want, 3);
    put16(want, slot_offset(2) + 4, 3);
    put16(want, slot_offset(1) + 4, 2);
    // 13:00 is slot 780 / 5 = 156, which is byte 19, bit 4. The bit is added to the one for 12:00.
    want[slot_offset(1) + 8 + 156 / 8] |= 0x80 >> (156 % 8);
    put_appointment(want, 3, Y1990, 13, 0, false, 0, "later");
    EXPECT_EQ(read_file("AP1990.ZOL"), want);
}

// A range covers the slots of both its start and its end minute. 0:35 to 1:20 is slot 7 to slot
// 16: the last bit of byte 0, all of byte 1 and the first bit of byte 2. An end past slot 287 is
// not cut back to the end of the day: 23:00 to 24:00 marks nothing at all.
TEST(BusyMap, SlotsAndRanges) {
    struct Case {
        unsigned sh, sm, eh, em;
        std::vector<std::pair<int, uint8_t>> bytes; // bits set in those bytes
        bool whole_day = false;
    };
    const Case cases[] = {
        {23, 59, 23, 59, {{35, 0x01}}},
        {0, 0, 0, 9, {{0, 0xC0}}},
        {0, 35, 1, 20, {{0, 0x01}, {1, 0xFF}, {2, 0x80}}},
        {0, 10, 0, 29, {{0, 0x3C}}},
        {1, 0, 0, 59, {}},  // end before start
        {24, 0, 24, 0, {}}, // slot 288
        {23, 0, 24, 0, {}},
        {0, 0, 23, 59, {}, true},
    };
    for (const Case& c : cases) {
        uint8_t map[36] = {};
        map[20] = 0x10; // bits already set stay
        mark_busy_slots(map, c.sh, c.sm, c.eh, c.em);
        uint8_t want[36] = {};
        want[20] = 0x10;
        if (c.whole_day) memset(want, 0xFF, sizeof want);
        for (auto [i, v] : c.bytes) want[i] |= v;
        EXPECT_EQ(memcmp(map, want, 36), 0) << c.sh << ":" << c.sm << "-" << c.eh << ":" << c.em;
    }
}

// ---- A year file that the store must not write over or leave half done.

TEST_F(YearFileTest, ForeignOrShortFileIsNotWrittenOver) {
    // It is read in place and reported without a copy being made: on a
    // full disk too, and however large it is; a dry run reads no more of
    // it either.
    Bytes foreign(2000, 0x41);
    // One MiB is still below the largest size a year file may have, so this file is refused for
    // its contents and not for its length.
    Bytes large(1 << 20, 0x42);
    Bytes short_one = year_header(1990);
    // One byte less than the 1024-byte header.
    short_one.resize(1023);
    struct Case {
        const char* name;
        int year;
        Bytes bytes;
    };
    const Case cases[] = {{"AP1990.ZOL", 1990, foreign},
                          {"AP1991.ZOL", 1991, short_one},
                          {"AP1992.ZOL", 1992, Bytes{0x19, 0x91}},
                          {"AP1993.ZOL", 1993, large}};
    std::map<std::string, long> reads;
    // The real run comes first because it records the read counts that the dry run is compared
    // with.
    for (bool dry : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(dry ? "dry run" : "run");
            write_file(c.name, c.bytes);
            reset_screen();
            int bells = memory_screen().bells;
            fault_clear();
            fault_set(FAULT_WRITE, 0, 28 /* ENOSPC */, -1);
            year_file_dry_run = dry;
            EXPECT_FALSE(open_year_file(unsigned(c.year)));
            // The flag is global and would carry over into later opens. The checks in between are
            // EXPECT, which do not leave the test early, so this line is reached.
            year_file_dry_run = false;
            EXPECT_EQ(fault_calls(FAULT_WRITE), 0) << c.name;
            EXPECT_EQ(fault_calls(FAULT_OPEN), 1) << c.name;
            // The dry run's reads are the run's.
            if (!dry) reads[c.name] = fault_calls(FAULT_READ);
            EXPECT_EQ(fault_calls(FAULT_READ), reads[c.name]) << c.name;
            fault_clear();
            EXPECT_EQ(row(0), std::string("  ERROR: file ") + c.name + " is not a year file");
            EXPECT_EQ(memory_screen().bells, bells + 1);
            EXPECT_EQ(read_file(c.name), c.bytes);
        }
    EXPECT_EQ(names().size(), 4u);
}

// A file of length 0 is treated like a new one, unlike the two-byte file above, which is refused.
// The header is written at the close even when nothing was inserted.
TEST_F(YearFileTest, EmptyFileGetsANewHeader) {
    write_file("AP1990.ZOL", {});
    ASSERT_TRUE(open_year_file(1990));
    close_year_file();
    EXPECT_EQ(read_file("AP1990.ZOL"), year_header(1990));
}

TEST_F(YearFileTest, ReadOnlyYearFileCannotBeOpened) {
    uint16_t h;
    ASSERT_EQ(dos_create("AP1990.ZOL", DOS_ATTR_READONLY, DOS_WRITE, &h), 0);
    ASSERT_EQ(dos_close(h), 0);
    EXPECT_FALSE(open_year_file(1990));
    EXPECT_EQ(row(0), "  ERROR: cannot open/create file AP1990.ZOL");
    EXPECT_EQ(read_file("AP1990.ZOL"), Bytes{});
}

// The file as it stood before the open: one day with an appointment.
static Bytes one_day_file() {
    Bytes file = year_header(1990);
    set_record_count(file, 2);
    set_day_index(file, 5, 1);
    put_day_record(file, 1, Y1990 + 5, 2, {96});
    put_appointment(file, 2, Y1990 + 5, 8, 0, false, 0, "existing");
    return file;
}

// The whole file is written once, at the close.
TEST_F(YearFileTest, FileThatCannotBeWrittenIsLeftAsItWas) {
    Bytes before = one_day_file();
    const FaultOp ops[] = {FAULT_WRITE, FAULT_PWRITE, FAULT_FSYNC, FAULT_RENAME};
    for (FaultOp op : ops) {
        write_file("AP1990.ZOL", before);
        reset_screen();
        ASSERT_TRUE(open_year_file(1990));
        insert_appointment(Y1990 + 5, 9, 0, false, "new");
        insert_appointment(Y1990 + 6, 9, 0, false, "new day");
        // The fault is set only after the open and the insertions, so it strikes the close. A
        // failed sync or rename comes after new contents were written somewhere, and even then the
        // old file must stand and no second name may remain.
        fault_set(op, 0, 28 /* ENOSPC */, -1);
        close_year_file();
        fault_clear();
        EXPECT_EQ(row(0), "  ERROR: cannot write to year file") << op;
        EXPECT_EQ(read_file("AP1990.ZOL"), before) << op;
        EXPECT_EQ(names(), std::set<std::string>{"AP1990.ZOL"}) << op;
    }
}

TEST_F(YearFileTest, EveryFailedHostCallOfTheOpenLeavesTheFile) {
    Bytes before = one_day_file();
    write_file("AP1990.ZOL", before);
    std::set<std::string> seen;
    for (FaultOp op : {FAULT_OPEN, FAULT_READ, FAULT_WRITE, FAULT_PREAD}) {
        // Each pass lets one more call of this kind succeed before the failure, so every such call
        // in the open gets its turn to fail. The pass in which the open succeeds ends the round,
        // and the limit of 50 keeps a fault that never stops striking from looping for good.
        for (int skip = 0;; skip++) {
            ASSERT_LT(skip, 50);
            reset_screen();
            fault_set(op, skip, 5 /* EIO */, -1);
            bool opened = open_year_file(1990);
            // Cleared before the close, so that the close cannot fail and the row read below comes
            // from the open alone.
            fault_clear();
            if (opened) {
                close_year_file();
                break;
            }
            seen.insert(row(0));
            EXPECT_THAT(row(0), ::testing::AnyOf("  ERROR: cannot open/create file AP1990.ZOL",
                                                 "  ERROR: cannot read file AP1990.ZOL"))
                << op << " " << skip;
            EXPECT_EQ(read_file("AP1990.ZOL"), before) << op << " " << skip;
            EXPECT_EQ(names(), std::set<std::string>{"AP1990.ZOL"}) << op << " " << skip;
        }
    }
    EXPECT_EQ(read_file("AP1990.ZOL"), before);
    EXPECT_EQ(seen.size(), 2u); // both messages came up
}

TEST_F(YearFileTest, NothingChangesBeforeTheClose) {
    Bytes before = one_day_file();
    write_file("AP1990.ZOL", before);
    ASSERT_TRUE(open_year_file(1990));
    insert_appointment(Y1990 + 5, 9, 0, false, "new");
    EXPECT_EQ(read_file("AP1990.ZOL"), before);
    close_year_file();
    EXPECT_EQ(stored_day(read_file("AP1990.ZOL"), 5),
              (std::vector<Stored>{{8, 0, 0, "existing"}, {9, 0, 0, "new"}}));
}

TEST_F(YearFileTest, FileLargerThanTheFormatAllowsIsNotAYearFile) {
    // The largest year file: a header and 65,535 slots.  One byte more, or
    // a header followed by a hole of 8 GiB, is no year file: it is not read
    // beyond the bound, and nothing is copied or written.
    const off_t largest = 1024 + 65535 * 64;
    struct Case {
        off_t size;
        bool year_file;
    };
    const Case cases[] = {{largest, true}, {largest + 1, false}, {off_t(8) << 30, false}};
    for (bool dry : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(dry ? "dry run " : "run ") + std::to_string(c.size));
            write_file("AP1990.ZOL", one_day_file());
            // Lengthening a file with truncate adds zeros without writing them, so the 8 GiB case
            // needs hardly any disk space. Its contents are not loaded for comparison either; the
            // size alone is checked.
            ASSERT_EQ(truncate(host("AP1990.ZOL").c_str(), c.size), 0);
            Bytes before = c.size == largest ? read_file("AP1990.ZOL") : Bytes{};
            reset_screen();
            forget_dry_run_copies();
            fault_clear();
            year_file_dry_run = dry;
            bool opened = open_year_file(1990);
            if (opened) close_year_file();
            year_file_dry_run = false;
            // The bound also holds for the file of 4 MiB, so it must be read in large pieces and
            // not slot by slot.
            EXPECT_LE(fault_calls(FAULT_READ), 4);
            fault_clear();
            EXPECT_EQ(opened, c.year_file);
            EXPECT_EQ(row(0), c.year_file ? "" : "  ERROR: file AP1990.ZOL is not a year file");
            struct stat st;
            ASSERT_EQ(stat(host("AP1990.ZOL").c_str(), &st), 0);
            EXPECT_EQ(st.st_size, c.size);
            if (c.size == largest) {
                EXPECT_EQ(read_file("AP1990.ZOL"), before);
            }
            EXPECT_EQ(names(), std::set<std::string>{"AP1990.ZOL"});
        }
}

// A year file is read once at the open and written once at the close,
// however many records the insertions walk and write.
TEST_F(YearFileTest, HostTransfersDoNotGrowWithTheInsertions) {
    auto transfers = [&](unsigned inserts) {
        write_file("AP1990.ZOL", one_day_file());
        fault_clear();
        EXPECT_TRUE(open_year_file(1990));
        // Time and text differ for each k, so none is dropped as a duplicate. With 700 insertions
        // the last is k = 699, at 9 + 11 = 20 hours and 39 minutes.
        for (unsigned k = 0; k < inserts; k++)
            insert_appointment(Y1990 + 5, 9 + k / 60 % 12, k % 60, false,
                               ("n" + std::to_string(k)).c_str());
        close_year_file();
        std::pair<long, long> calls{fault_calls(FAULT_READ), fault_calls(FAULT_WRITE)};
        fault_clear();
        return calls;
    };
    std::pair<long, long> one = transfers(1);
    EXPECT_EQ(transfers(700), one);
    EXPECT_EQ(transfers(0), one);
    EXPECT_LE(one.first, 4);
    EXPECT_EQ(one.second, 1);
    // The last call was transfers(0), which starts from a fresh file, so the count is again one
    // day record and one appointment.
    EXPECT_EQ(get16(read_file("AP1990.ZOL"), 8), 2u);
}

// ---- Fatal ends: the program ends with the message, the year file stays as
// it was, and no temporary file is left.

struct FatalCase {
    const char* what;
    void (*damage)(Bytes& file); // applied to one_day_file()
    uint16_t day_offset;         // day of the insertion
    // The free list loop needs two insertions to show; for the other cases one is enough.
    int inserts;
    const char* message;
};

static void PrintTo(const FatalCase& c, std::ostream* os) {
    *os << c.what;
}

// The new appointment is at 9:00, after the 8:00 entry, so the walk has to follow the link of slot
// 2, which leads back to itself. Without a check it would never end.
static void self_loop(Bytes& f) {
    put16(f, slot_offset(2) + 4, 2);
}
// Slots 2 and 3 point to each other. Both times, 8:00 and 8:30, lie before 9:00, so neither entry
// stops the walk.
static void two_loop(Bytes& f) {
    set_record_count(f, 3);
    put_appointment(f, 3, Y1990 + 5, 8, 30, false, 2, "loop");
    put16(f, slot_offset(2) + 4, 3);
}
// A record number past record_count names a slot that a real file may
// still hold (bytes beyond the last slot written stay): it is readable here,
// so only the check of the number ends the run.
static void leftover_slots(Bytes& f) {
    // The file grows to slot 9 while the record count stays 2, so slots 3 to 9 are present but not
    // counted.
    grow_to_slot(f, 9);
    put_appointment(f, 3, Y1990 + 5, 7, 0, false, 0, "old");
    put_day_record(f, 9, Y1990 + 7, 0, {});
}
static void link_past_count(Bytes& f) {
    leftover_slots(f);
    put16(f, slot_offset(2) + 4, 3);
}
static void index_past_count(Bytes& f) {
    leftover_slots(f);
    set_day_index(f, 7, 9);
}
static void free_past_count(Bytes& f) {
    leftover_slots(f);
    set_free_head(f, 3);
}
// Slot 3 is free and names itself as the next free slot. After the first insertion has taken it,
// the list would hand out the same slot again and the second record would overwrite the first.
static void free_loop(Bytes& f) {
    set_record_count(f, 3);
    set_free_head(f, 3);
    grow_to_slot(f, 3);
    put16(f, slot_offset(3) + 4, 3);
}
// The day of this insertion has no day record and the free list is empty, so a new slot is needed.
// The count is already the largest 16-bit number, and one more would wrap it to 0.
static void count_at_limit(Bytes& f) {
    set_record_count(f, 65535);
}
// Cuts the file ten bytes into slot 2. The number 2 is within the count, so the check of the
// number passes and the end comes from the missing bytes.
static void truncated(Bytes& f) {
    f.resize(slot_offset(2) + 10);
}

class YearFileFatalTest : public YearFileTest, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(YearFileFatalTest, EndsTheProgramAndLeavesTheFile) {
    const FatalCase& c = GetParam();
    Bytes before = one_day_file();
    c.damage(before);
    write_file("AP1990.ZOL", before);
    // The block runs in a child process, so the exit does not end the test program, and the file
    // is compared afterwards in the parent. Exit codes 3 and 4 tell a refused open and a run to
    // the end apart from the expected code 1. The pattern is matched against the child's standard
    // error, and the bracket is escaped because it is special in a regular expression.
    EXPECT_EXIT(
        {
            print_top_row_at_exit();
            if (!open_year_file(1990)) exit(3);
            for (int k = 0; k < c.inserts; k++)
                insert_appointment(uint16_t(Y1990 + c.day_offset), 9, k, false, "new");
            close_year_file();
            exit(4);
        },
        ExitedWithCode(1), std::string("\\[") + c.message);
    EXPECT_EQ(read_file("AP1990.ZOL"), before);
    EXPECT_EQ(names(), std::set<std::string>{"AP1990.ZOL"});
}

static const char READ_ERROR[] = "New appointment file read error";
static const char WRITE_ERROR[] = "New appointment file write error";

INSTANTIATE_TEST_SUITE_P(
    Ends, YearFileFatalTest,
    ::testing::Values(FatalCase{"Truncated", truncated, 5, 1, READ_ERROR},
                      FatalCase{"SelfLoop", self_loop, 5, 1, READ_ERROR},
                      FatalCase{"TwoLoop", two_loop, 5, 1, READ_ERROR},
                      FatalCase{"LinkPastCount", link_past_count, 5, 1, READ_ERROR},
                      FatalCase{"IndexPastCount", index_past_count, 7, 1, READ_ERROR},
                      FatalCase{"FreePastCount", free_past_count, 5, 1, READ_ERROR},
                      FatalCase{"FreeLoop", free_loop, 5, 2, READ_ERROR},
                      FatalCase{"CountAtLimit", count_at_limit, 9, 1, WRITE_ERROR}),
    [](const ::testing::TestParamInfo<FatalCase>& info) { return std::string(info.param.what); });
