// The year file store.  An even first byte: the rest is a list of
// insertions, made over several opens of one new file; what the store
// wrote must read back as a model of the rules (time order, equal times in
// insertion order, duplicates once, texts cut to 49) has it.  An odd first
// byte: the rest is an existing file's image, damaged at will, into which
// a few appointments go; the store may refuse it but must stay sound.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "calmove/yearfile.h"
#include "fuzz/support.h"
#include "fuzz/year_check.h"

enum : unsigned { FIRST_DAY_1990 = 24837 };

struct Insert {
    int index; // day - first day: -10 .. 501
    unsigned hour, minute;
    bool marked, reopen;
    std::string text;
};

static std::vector<Insert> parse_inserts(const uint8_t* p, size_t n) {
    std::vector<Insert> out;
    while (n >= 5 && out.size() < 200) {
        Insert in;
        in.index = int(p[0] | (p[1] & 1) << 8) - 10;
        in.marked = p[1] & 2;
        in.reopen = p[1] & 4;
        in.hour = p[2] % 24;
        in.minute = p[3] % 60;
        size_t length = std::min<size_t>(p[4] % 64, n - 5);
        in.text.assign(reinterpret_cast<const char*>(p + 5), length);
        in.text = in.text.substr(0, in.text.find('\0'));
        p += 5 + length;
        n -= 5 + length;
        out.push_back(in);
    }
    return out;
}

static void store_mode(const uint8_t* data, size_t size) {
    std::vector<Insert> inserts = parse_inserts(data, size);
    bool ended = fuzz_run([&] {
        if (!open_year_file(1990)) return;
        for (const Insert& in : inserts) {
            if (in.reopen) {
                close_year_file();
                if (!open_year_file(1990)) return;
            }
            insert_appointment(uint16_t(FIRST_DAY_1990 + in.index), in.hour, in.minute, in.marked,
                               in.text.c_str());
        }
        close_year_file();
    });
    FUZZ_CHECK(!ended);

    std::vector<ReadAppointment> model;
    for (const Insert& in : inserts) {
        if (in.text.empty() || in.index < 0 || in.index > 365) continue;
        std::string text = in.text.substr(0, 49);
        auto same_day = [&](const ReadAppointment& a) { return int(a.index) == in.index; };
        bool duplicate = std::any_of(model.begin(), model.end(), [&](const ReadAppointment& a) {
            return same_day(a) && a.hour == in.hour && a.minute == in.minute && a.text == text;
        });
        if (duplicate) continue;
        // Behind every appointment of the day at an equal or earlier time.
        auto at = std::find_if(model.begin(), model.end(), [&](const ReadAppointment& a) {
            return int(a.index) > in.index ||
                   (same_day(a) && a.hour * 64 + a.minute > in.hour * 64 + in.minute);
        });
        model.insert(at, {unsigned(in.index), in.hour, in.minute, in.marked, text});
    }
    if (!fuzz_exists("AP1990.ZOL")) {
        FUZZ_CHECK(model.empty() || inserts.empty());
        return;
    }
    std::vector<ReadAppointment> read = check_year_file(fuzz_read("AP1990.ZOL"), 1990);
    FUZZ_CHECK(read.size() == model.size());
    for (size_t i = 0; i < read.size(); i++) {
        FUZZ_CHECK(read[i].index == model[i].index);
        FUZZ_CHECK(read[i].hour == model[i].hour && read[i].minute == model[i].minute);
        FUZZ_CHECK(read[i].marked == model[i].marked);
        FUZZ_CHECK(read[i].text == model[i].text);
    }
}

static void image_mode(const uint8_t* data, size_t size) {
    fuzz_write("AP1990.ZOL", data, size);
    std::string before = fuzz_read("AP1990.ZOL");
    uint8_t seed = size ? data[size / 2] : 0;
    bool ended = fuzz_run([&] {
        if (!open_year_file(1990)) return;
        insert_appointment(uint16_t(FIRST_DAY_1990 + seed % 8), 9, 30, false, "Board");
        insert_appointment(uint16_t(FIRST_DAY_1990 + seed % 8), 8, 0, true, "Early");
        insert_appointment(uint16_t(FIRST_DAY_1990 + 300), 23, 59, false, "Late");
        close_year_file();
    });
    // A refused or fatal run leaves the file as it was, and no temporary file.
    if (ended) FUZZ_CHECK(fuzz_read("AP1990.ZOL") == before);
    FUZZ_CHECK(fuzz_listing() == "AP1990.ZOL ");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    if (size == 0) return 0;
    if (data[0] % 2 == 0)
        store_mode(data + 1, size - 1);
    else
        image_mode(data + 1, size - 1);
    return 0;
}
