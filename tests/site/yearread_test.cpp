// The year file reader: what the store writes reads back whole, a damaged
// file is reported record by record with the rest still read, and no file
// is read past its bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include "../calmove/calmove_fixture.h"
#include "site/yearread.h"

namespace {

// What one walk handed to its callbacks, in the order reported, with the walk's return value in
// cut. In the damage cases below cut is 1 where a list had to be given up and 0 where the walk
// could go on.
struct Walked {
    std::vector<YearAppointment> appointments;
    std::vector<YearDamage> damage;
    unsigned cut = 0;
};

// Walks bytes in memory without a file. The lambdas capture nothing and reach the result through
// the context pointer &out, so it must be cast back to the same type, Walked.
Walked walk(const Bytes& bytes) {
    YearImage image{bytes, 0, 0};
    Walked out;
    YearWalk w{&out,
               [](void* c, const YearAppointment& a) {
                   static_cast<Walked*>(c)->appointments.push_back(a);
               },
               [](void* c, const YearDamage& d) { static_cast<Walked*>(c)->damage.push_back(d); }};
    out.cut = walk_year_image(image, w);
    return out;
}

// Joins the texts with commas in the order read, so one string comparison checks which
// appointments were found and their order.
std::string texts(const Walked& w) {
    std::string s;
    for (const YearAppointment& a : w.appointments) s += std::string(s.empty() ? "" : ",") + a.text;
    return s;
}

// Day number of index entry 0. A day's entry is its number less this: 3 March 1990 is 31 + 28 + 2
// = entry 61.
const uint16_t Y1990 = day_of(1990, 1, 1);

// 3 March 1990: day record 1, appointments 2 ("a") and 3 ("b"); 4 March:
// day record 4, appointment 5 ("c").
Bytes two_days() {
    // The damage cases patch these records by number. The lists are 1, 2, 3 and 4, 5; each record
    // names the next, and 0 ends a list.
    Bytes b = year_header(1990);
    unsigned d = day_of(1990, 3, 3);
    set_record_count(b, 5);
    set_day_index(b, d - Y1990, 1);
    put_day_record(b, 1, d, 2, {});
    put_appointment(b, 2, d, 9, 0, false, 3, "a");
    put_appointment(b, 3, d, 10, 30, true, 0, "b");
    set_day_index(b, d + 1 - Y1990, 4);
    put_day_record(b, 4, d + 1, 5, {});
    put_appointment(b, 5, d + 1, 8, 15, false, 0, "c");
    return b;
}

} // namespace

class YearReadTest : public CalmoveTest {};

TEST_F(YearReadTest, WhatTheStoreWroteReadsBack) {
    // The last day of the index is 1 January of the next year in a common year.
    ASSERT_TRUE(open_year_file(1990));
    insert_appointment(day_of(1990, 12, 31), 23, 59, false, "Late");
    // 1990 has 365 days, entries 0 to 364, so 1 January 1991 takes entry 365 of the same file.
    insert_appointment(day_of(1991, 1, 1), 0, 0, true, "Next year");
    insert_appointment(day_of(1990, 1, 1), 10, 30, false, "Second");
    insert_appointment(day_of(1990, 1, 1), 9, 0, false, "First");
    // Starts at the same time as "First" but is inserted after it, and is expected after it. Of
    // its 60 characters 49 are expected back.
    insert_appointment(day_of(1990, 1, 1), 9, 0, false, std::string(60, 'x').c_str());
    close_year_file();

    YearImage image;
    DosError rc;
    ASSERT_EQ(read_year_image("AP1990.ZOL", &image, &rc), YEAR_READ_OK);
    EXPECT_EQ(year_image_kind(image), YEAR_IMAGE_YEAR_FILE);
    EXPECT_EQ(image.bytes, read_file("AP1990.ZOL"));
    EXPECT_NE(image.date, 0);
    Walked w = walk(image.bytes);
    EXPECT_EQ(texts(w), "First," + std::string(49, 'x') + ",Second,Late,Next year");
    EXPECT_TRUE(w.damage.empty());
    ASSERT_EQ(w.appointments.size(), 5u);
    EXPECT_EQ(w.appointments[4].day, day_of(1991, 1, 1));
    EXPECT_EQ(w.appointments[4].entry, 365u);
    EXPECT_TRUE(w.appointments[4].marked);
    EXPECT_EQ(w.appointments[2].start_hour, 10);
    EXPECT_EQ(w.appointments[2].start_minute, 30);
    EXPECT_EQ(w.appointments[2].end_hour, 10);
}

TEST_F(YearReadTest, FilesThatAreNoYearFile) {
    const Bytes header = year_header(1990);
    // Reading succeeds for all of these; what the bytes are is a separate question put to
    // year_image_kind. A walk over them must give neither appointments nor damage, even where the
    // bytes are plain text.
    struct Case {
        const char* what;
        Bytes bytes;
        YearImageKind kind;
    } cases[] = {
        {"empty", {}, YEAR_IMAGE_EMPTY},
        {"short header", Bytes(header.begin(), header.begin() + 1000), YEAR_IMAGE_FOREIGN},
        {"text", Bytes(2000, 'x'), YEAR_IMAGE_FOREIGN},
        {"header alone", header, YEAR_IMAGE_YEAR_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("AP1990.ZOL", c.bytes);
        YearImage image;
        ASSERT_EQ(read_year_image("AP1990.ZOL", &image, nullptr), YEAR_READ_OK);
        EXPECT_EQ(year_image_kind(image), c.kind);
        Walked w = walk(image.bytes);
        EXPECT_TRUE(w.appointments.empty());
        EXPECT_TRUE(w.damage.empty());
    }
}

TEST_F(YearReadTest, DamageIsReportedAndTheRestRead) {
    const unsigned d = day_of(1990, 3, 3);
    struct Case {
        const char* what;
        // Patches a fresh two_days image. In "loop", appointment 3 names 2 as its next: a and b
        // are read once, the return to 2 is reported, and the other day's c is still read. A day
        // that starts at a record already read by another day is reported the same way, and c, no
        // longer reached, is lost.
        void (*damage)(Bytes&);
        std::vector<YearDamageKind> reported;
        const char* read;
        unsigned cut;
    } cases[] = {
        {"loop", [](Bytes& b) { put16(b, slot_offset(3) + 4, 2); }, {YEAR_DAMAGE_LOOP}, "a,b,c", 1},
        {"two days share a list",
         [](Bytes& b) { put16(b, slot_offset(4) + 4, 2); },
         {YEAR_DAMAGE_LOOP},
         "a,b",
         1},
        {"record past record_count",
         [](Bytes& b) { put16(b, slot_offset(2) + 4, 6); },
         {YEAR_DAMAGE_RECORD_PAST_END},
         "a,c",
         1},
        {"record_count past the file",
         [](Bytes& b) {
             // Record 7 is within the raised count of 9 but beyond the five records in the file,
             // so the count alone cannot be the bound.
             set_record_count(b, 9);
             put16(b, slot_offset(3) + 4, 7);
         },
         {YEAR_DAMAGE_RECORD_PAST_END},
         "a,b,c",
         1},
        {"truncated file",
         [](Bytes& b) { b.resize(slot_offset(5) + 10); },
         {YEAR_DAMAGE_RECORD_PAST_END},
         "a,b",
         1},
        {"index past the records",
         [](Bytes& b) { set_day_index(b, 0, 65535); },
         {YEAR_DAMAGE_RECORD_PAST_END},
         "a,b,c",
         1},
        {"wrong appointment magic",
         [](Bytes& b) { put16(b, slot_offset(3), 0x9219); },
         {YEAR_DAMAGE_APPOINTMENT_MAGIC},
         "a,c",
         1},
        {"wrong day magic",
         [](Bytes& b) { put16(b, slot_offset(1), 0x9319); },
         {YEAR_DAMAGE_DAY_MAGIC},
         "c",
         1},
        {"day mismatch",
         [](Bytes& b) {
             // Both a day record and an appointment get a wrong day. Each is reported, yet nothing
             // is dropped and no list is cut.
             put16(b, slot_offset(1) + 6, 7);
             put16(b, slot_offset(5) + 6, 7);
         },
         {YEAR_DAMAGE_DAY_MISMATCH, YEAR_DAMAGE_DAY_MISMATCH},
         "a,b,c",
         0},
        {"time past 23:59",
         [](Bytes& b) { b[slot_offset(2) + 11] = 24; },
         {YEAR_DAMAGE_TIME},
         "b,c",
         0},
        {"text without its NUL",
         [](Bytes& b) {
             // Fills bytes 14 to 63 of the record, leaving no NUL in the text. The reader has to
             // stop by length, and this is not counted as damage.
             std::fill(b.begin() + slot_offset(5) + 14, b.begin() + slot_offset(5) + 64, 'z');
         },
         {},
         "a,b,zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = two_days();
        c.damage(b);
        Walked w = walk(b);
        std::vector<YearDamageKind> kinds;
        for (const YearDamage& damage : w.damage) kinds.push_back(damage.kind);
        EXPECT_EQ(kinds, c.reported);
        EXPECT_EQ(texts(w), c.read);
        EXPECT_EQ(w.cut, c.cut);
    }
    // The date is the index entry's, whatever the records say.
    Bytes b = two_days();
    // Only the day record is altered, so exactly one report is due, and it and the appointments
    // must carry d, not 7.
    put16(b, slot_offset(1) + 6, 7);
    Walked w = walk(b);
    ASSERT_EQ(w.damage.size(), 1u);
    EXPECT_EQ(w.damage[0].day, d);
    EXPECT_EQ(w.damage[0].record, 1);
    EXPECT_EQ(w.appointments[0].day, d);
}

TEST_F(YearReadTest, LongChainsAndLoopsEndInLinearTime) {
    // 60,000 appointments in one list, and one list of 65,534 that loops at its end.
    Bytes b = year_header(1990);
    // Record 1 is the day record, so appointments 2 to 60001 make 60,000.
    const unsigned n = 60001;
    set_record_count(b, n);
    set_day_index(b, 0, 1);
    put_day_record(b, 1, Y1990, 2, {});
    for (unsigned r = 2; r <= n; r++)
        put_appointment(b, r, Y1990, 8, 0, false, r < n ? r + 1 : 0, "x");
    // Processor time, not the clock's: a busy machine does not count.
    std::clock_t start = std::clock();
    Walked chain = walk(b);
    // Turns the last appointment's end mark into a link back to the first one.
    put16(b, slot_offset(n) + 4, 2);
    Walked loop = walk(b);
    EXPECT_LT(double(std::clock() - start) / CLOCKS_PER_SEC, 10.0);
    EXPECT_EQ(chain.appointments.size(), 60000u);
    EXPECT_TRUE(chain.damage.empty());
    // Each appointment in the loop is handed out once, and the loop itself is reported once.
    EXPECT_EQ(loop.appointments.size(), 60000u);
    ASSERT_EQ(loop.damage.size(), 1u);
    EXPECT_EQ(loop.damage[0].kind, YEAR_DAMAGE_LOOP);
}

TEST_F(YearReadTest, ALargerFileIsNotRead) {
    // At the bound it is read; one byte more, or a sparse file of 5 GiB, is not.
    struct Case {
        // off_t holds sizes past 32 bits. 4 GiB + 4 cut to 32 bits would be 4 and pass for a tiny
        // file, so the reader has to compare the full size.
        off_t size;
        YearReadStatus status;
    } cases[] = {
        {YEAR_FILE_MAX_SIZE, YEAR_READ_OK},
        {YEAR_FILE_MAX_SIZE + 1, YEAR_READ_TOO_LARGE},
        {off_t(5) << 30, YEAR_READ_TOO_LARGE},
        {(off_t(4) << 30) + 4, YEAR_READ_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Written anew for each case, because truncate then stretches the file with zero bytes to
        // the size wanted. At the bound those zeros lie past record_count and must not disturb the
        // walk.
        write_file("AP1990.ZOL", two_days());
        ASSERT_EQ(truncate(host("AP1990.ZOL").c_str(), c.size), 0);
        YearImage image;
        EXPECT_EQ(read_year_image("AP1990.ZOL", &image, nullptr), c.status);
        if (c.status == YEAR_READ_OK) {
            EXPECT_EQ(image.bytes.size(), size_t(c.size));
            EXPECT_EQ(texts(walk(image.bytes)), "a,b,c");
        } else {
            // A refused file leaves the image without bytes, not with a part of them.
            EXPECT_TRUE(image.bytes.empty());
        }
    }
}

TEST_F(YearReadTest, OpenFailures) {
    YearImage image;
    DosError rc;
    EXPECT_EQ(read_year_image("AP1990.ZOL", &image, &rc), YEAR_READ_CANNOT_OPEN);
    EXPECT_EQ(rc, DOS_FILE_NOT_FOUND);
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The reader
    // must refuse it with an error and not hang.
    ASSERT_EQ(mkfifo(host("AP1991.ZOL").c_str(), 0600), 0);
    EXPECT_EQ(read_year_image("AP1991.ZOL", &image, &rc), YEAR_READ_CANNOT_OPEN);
    EXPECT_EQ(rc, DOS_ACCESS_DENIED);
}
