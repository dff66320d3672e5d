// The year file reader.  An even first byte: the rest is a list of
// insertions that the store makes into a new file, which the reader must
// walk without a word of damage to the very appointments the independent
// check reads.  An odd first byte: the rest is a year file's image,
// damaged at will, which must read whole and walk within its records:
// each record once at most, every appointment under its index entry's day
// with a valid time.
#include <cstring>
#include <string>
#include <vector>
#include "calmove/yearfile.h"
#include "fuzz/support.h"
#include "fuzz/year_check.h"
#include "site/yearread.h"

enum : unsigned { FIRST_DAY_1990 = 24837 };

struct Walked {
    std::vector<YearAppointment> appointments;
    unsigned damage = 0;
};

static Walked walk_file(const YearImage& image) {
    Walked out;
    YearWalk walk{&out,
                  [](void* c, const YearAppointment& a) {
                      static_cast<Walked*>(c)->appointments.push_back(a);
                  },
                  [](void* c, const YearDamage&) { static_cast<Walked*>(c)->damage++; }};
    unsigned cut = walk_year_image(image, walk);
    FUZZ_CHECK(cut <= out.damage);
    return out;
}

static void store_mode(const uint8_t* p, size_t n) {
    bool ended = fuzz_run([&] {
        if (!open_year_file(1990)) return;
        while (n >= 5) {
            size_t length = p[4] % 64 < n - 5 ? p[4] % 64 : n - 5;
            std::string text(reinterpret_cast<const char*>(p + 5), length);
            text = text.substr(0, text.find('\0'));
            insert_appointment(uint16_t(FIRST_DAY_1990 + p[0] + (p[1] & 1) * 256 - 10), p[2] % 24,
                               p[3] % 60, p[1] & 2, text.c_str());
            p += 5 + length;
            n -= 5 + length;
        }
        close_year_file();
    });
    FUZZ_CHECK(!ended);
    if (!fuzz_exists("AP1990.ZOL")) return;
    std::vector<ReadAppointment> want = check_year_file(fuzz_read("AP1990.ZOL"), 1990);
    YearImage image;
    FUZZ_CHECK(read_year_image("AP1990.ZOL", &image, nullptr) == YEAR_READ_OK);
    Walked got = walk_file(image);
    FUZZ_CHECK(got.damage == 0);
    FUZZ_CHECK(got.appointments.size() == want.size());
    for (size_t i = 0; i < want.size(); i++) {
        const YearAppointment& a = got.appointments[i];
        FUZZ_CHECK(a.entry == want[i].index && a.day == FIRST_DAY_1990 + a.entry);
        FUZZ_CHECK(a.start_hour == want[i].hour && a.start_minute == want[i].minute);
        FUZZ_CHECK(a.end_hour == a.start_hour && a.end_minute == a.start_minute);
        FUZZ_CHECK(a.marked == want[i].marked && a.text == want[i].text);
    }
}

static void image_mode(const uint8_t* data, size_t size) {
    fuzz_write("AP1990.ZOL", data, size);
    YearImage image;
    FUZZ_CHECK(read_year_image("AP1990.ZOL", &image, nullptr) == YEAR_READ_OK);
    FUZZ_CHECK(image.bytes.size() == size &&
               (size == 0 || memcmp(image.bytes.data(), data, size) == 0));
    Walked got = walk_file(image);
    if (year_image_kind(image) != YEAR_IMAGE_YEAR_FILE) {
        FUZZ_CHECK(got.appointments.empty() && got.damage == 0);
        return;
    }
    unsigned records = data[8] | data[9] << 8, first_day = data[12] | data[13] << 8;
    FUZZ_CHECK(got.appointments.size() <= records && got.appointments.size() <= (size - 1024) / 64);
    for (const YearAppointment& a : got.appointments) {
        FUZZ_CHECK(a.entry < 366 && a.day == first_day + a.entry);
        FUZZ_CHECK(a.start_hour < 24 && a.start_minute < 60);
        FUZZ_CHECK(strlen(a.text) <= 50);
    }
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
