// The iCalendar writer against libical's own parser: what it writes parses
// back event by event (times floating, the end only where there is one,
// texts escaped and folded, marked ones categorised), an empty calendar
// included; a failed write leaves the old file.
#include <gtest/gtest.h>
#include <libical/ical.h>
#include <sys/stat.h>
#include <string>
#include <vector>
#include "calendar/ics.h"
#include "platform/dos/testing/fault.h"
#include "tests/support/drive_fixture.h"

namespace {

class IcsTest : public DriveTest {
  protected:
    // Writes the events to name; null or the failure.
    const char* write(const char* name, const std::vector<IcsEvent>& events) {
        IcsFile file;
        if (const char* problem =
                ics_begin(&file, -1, host(name).c_str(), "-//test//EN", "Anna Schmidt"))
            return problem;
        for (const IcsEvent& e : events) ics_event(&file, e);
        return ics_commit(&file);
    }
    // The file's calendar as libical parses it (owned by the caller).
    icalcomponent* parse(const char* name) {
        return icalparser_parse_string(read_file(host(name)).c_str());
    }
};

// start and end are minutes of the day (600 is 10:00), on 14 March 2030 for each event; an end
// equal to the start means no end. The stamp is in Unix seconds.
IcsEvent event(const char* uid, unsigned start, unsigned end, const std::string& summary,
               bool marked) {
    return IcsEvent{uid, 1'700'000'000, 2030, 3, 14, start, end, summary, marked};
}

TEST_F(IcsTest, WhatItWritesLibicalParsesBack) {
    std::string long_text;
    for (int i = 0; i < 50; i++) long_text += "\u2550"; // 150 bytes of UTF-8
    std::vector<IcsEvent> events = {
        event("a@test", 600, 690, "Meeting, board; \\ \"quoted\"", false),
        event("b@test", 600, 600, long_text, true),
        event("c@test", 23 * 60 + 59, 23 * 60 + 59, "\u263a\u2302", false),
    };
    ASSERT_EQ(write("a.ics", events), nullptr);
    std::string text = read_file(host("a.ics"));
    for (size_t at = 0, end; at < text.size(); at = end + 2) {
        end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "a line without CR LF";
        EXPECT_LE(end - at, 75u) << text.substr(at, end - at);
    }

    icalcomponent* calendar = parse("a.ics");
    ASSERT_NE(calendar, nullptr);
    EXPECT_STREQ(
        icalproperty_get_version(icalcomponent_get_first_property(calendar, ICAL_VERSION_PROPERTY)),
        "2.0");
    size_t i = 0;
    for (icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT); e;
         e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT), i++) {
        ASSERT_LT(i, events.size());
        const IcsEvent& want = events[i];
        SCOPED_TRACE(want.uid);
        EXPECT_EQ(std::string(icalcomponent_get_uid(e)), want.uid);
        EXPECT_EQ(std::string(icalcomponent_get_summary(e)), want.summary);
        icaltimetype start = icalcomponent_get_dtstart(e);
        EXPECT_EQ(start.zone, nullptr); // floating
        EXPECT_FALSE(icaltime_is_utc(start));
        EXPECT_EQ(start.year * 10000 + start.month * 100 + start.day, 20300314);
        EXPECT_EQ(unsigned(start.hour * 60 + start.minute), want.start);
        bool has_end = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY) != nullptr;
        EXPECT_EQ(has_end, want.end > want.start);
        if (has_end) {
            icaltimetype end = icalcomponent_get_dtend(e);
            EXPECT_EQ(unsigned(end.hour * 60 + end.minute), want.end);
        }
        icalproperty* categories = icalcomponent_get_first_property(e, ICAL_CATEGORIES_PROPERTY);
        EXPECT_EQ(categories != nullptr, want.marked);
        if (categories) {
            EXPECT_STREQ(icalproperty_get_categories(categories), "Marked");
        }
        icaltimetype stamp = icalcomponent_get_dtstamp(e);
        EXPECT_TRUE(icaltime_is_utc(stamp));
        EXPECT_EQ(icaltime_as_timet(stamp), want.stamp);
    }
    EXPECT_EQ(i, events.size());
    icalcomponent_free(calendar);
}

TEST_F(IcsTest, AnEmptyCalendarParses) {
    ASSERT_EQ(write("empty.ics", {}), nullptr);
    icalcomponent* calendar = parse("empty.ics");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(icalcomponent_isa(calendar), ICAL_VCALENDAR_COMPONENT);
    EXPECT_EQ(icalcomponent_count_components(calendar, ICAL_VEVENT_COMPONENT), 0);
    // libical keeps going after a line it cannot parse and records an error in the component, so a
    // non-null result alone proves little.
    EXPECT_EQ(icalcomponent_count_errors(calendar), 0);
    icalcomponent_free(calendar);
}

// A write that fails in the middle (the disk full) leaves the old file.
TEST_F(IcsTest, AFailedWriteLeavesTheOldFile) {
    write_file(host("a.ics"), "old", 0640);
    std::vector<IcsEvent> many(2000, event("x@test", 600, 660, std::string(50, 'x'), true));
    fault_clear();
    fault_set(FAULT_WRITE, 1, ENOSPC);
    EXPECT_NE(write("a.ics", many), nullptr);
    fault_clear();
    EXPECT_EQ(read_file(host("a.ics")), "old");
    EXPECT_EQ(files(dir), Lines{"a.ics"});
    ASSERT_EQ(write("a.ics", many), nullptr);
#ifndef _WIN32 // the replacement keeps the old file's mode (Windows has none)
    struct stat st;
    ASSERT_EQ(::stat(host("a.ics").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

// Every line ends in CR LF and nothing else, holds at most 75 octets, and
// no fold splits a UTF-8 character; empty when so, else what is wrong.
std::string line_fault(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) return "no CR LF at the end";
        std::string line = text.substr(at, end - at);
        if (line.find_first_of("\r\n") != std::string::npos) return "a bare CR or LF: " + line;
        if (line.size() > 75) return "longer than 75 octets: " + line;
        if (line.size() >= 2 && line[0] == ' ' && (uint8_t(line[1]) & 0xC0) == 0x80)
            return "a fold inside a character: " + line;
        at = end + 2;
    }
    return "";
}

// Where libical's own folding puts a CR on one line and its LF on the
// next: a continuation line of exactly 73 bytes before the end.
TEST_F(IcsTest, FoldsNeverSplitALineEndOrACharacter) {
    std::string e_acute, double_bar;
    for (int i = 0; i < 24; i++) e_acute += "\u00e9";
    for (int i = 0; i < 12; i++) double_bar += "\u2550";
    std::vector<IcsEvent> events = {
        event("a@test", 600, 600, std::string(25, 'x') + e_acute, false),
        event("b@test", 600, 600, std::string(37, 'x') + double_bar, false),
    };
    ASSERT_EQ(write("a.ics", events), nullptr);
    std::string text = read_file(host("a.ics"));
    EXPECT_EQ(line_fault(text), "");
    EXPECT_NE(text.find("X-WR-CALNAME:Anna Schmidt\r\n"), std::string::npos);
    icalcomponent* calendar = parse("a.ics");
    ASSERT_NE(calendar, nullptr);
    icalcomponent* e = icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
    for (const IcsEvent& want : events) {
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(std::string(icalcomponent_get_summary(e)), want.summary);
        e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT);
    }
    icalcomponent_free(calendar);
}

// Every offset of a 1-, 2- and 3-byte character at a fold, in a property
// line of 3 to 4 folds, both straight and through libical's event.
TEST(IcsFold, EveryOffsetOfEveryWidth) {
    for (const char* ch : {"x", "\u00e9", "\u2550"}) {
        for (size_t lead = 0; lead < 80; lead++) {
            std::string value(lead, 'a');
            while (value.size() < 250) value += ch;
            SCOPED_TRACE(std::string(ch) + " after " + std::to_string(lead));
            std::string folded = ics_fold("SUMMARY:" + value + "\r\n");
            EXPECT_EQ(line_fault(folded), "");
            std::string unfolded;
            for (size_t at = 0; at < folded.size();) {
                size_t end = folded.find("\r\n", at);
                unfolded += folded.substr(at + (at ? 1 : 0), end - at - (at ? 1 : 0));
                at = end + 2;
            }
            EXPECT_EQ(unfolded, "SUMMARY:" + value);
            std::string text = ics_event_text(event("u@test", 600, 600, value, false));
            EXPECT_EQ(line_fault(text), "");
            icalcomponent* parsed = icalparser_parse_string(text.c_str());
            ASSERT_NE(parsed, nullptr);
            EXPECT_EQ(std::string(icalcomponent_get_summary(parsed)), value);
            icalcomponent_free(parsed);
        }
    }
}

// Two versions of an event are equal but for their DTSTAMP.
TEST(IcsFold, AStampAloneIsNoChange) {
    IcsEvent a = event("u@test", 600, 660, std::string(100, 'y'), true), b = a;
    b.stamp += 86400;
    EXPECT_NE(ics_event_text(a), ics_event_text(b));
    EXPECT_EQ(ics_without_stamp(ics_event_text(a)), ics_without_stamp(ics_event_text(b)));
    b.summary += "z";
    EXPECT_NE(ics_without_stamp(ics_event_text(a)), ics_without_stamp(ics_event_text(b)));
}

} // namespace
