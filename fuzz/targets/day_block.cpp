// A day block of an old month file, parsed straight from its bytes into
// an open year file: whatever the lines hold, every appointment stored is
// one the store can read back, in time order.
#include <cstring>
#include "calmove/convert.h"
#include "calmove/yearfile.h"
#include "fuzz/support.h"
#include "fuzz/year_check.h"
#include "site/formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    // The buffer as the converter reads into it: 2048 bytes, at least a
    // block's least of them read; the rest holds what an earlier block left there.
    static char block[2048];
    unsigned length = size < MONTH_BLOCK_MIN ? MONTH_BLOCK_MIN
                      : size > 2048          ? 2048
                                             : unsigned(size);
    std::memcpy(block, data, size < 2048 ? size : 2048);
    // A day of 1990, or one around it when the first byte says so.
    uint16_t day = uint16_t(24837 + (size ? data[0] : 0) * 2 - 200);
    bool ended = fuzz_run([&] {
        if (!open_year_file(1990)) return;
        parse_day_block(day, block, length);
        close_year_file();
    });
    FUZZ_CHECK(!ended);
    if (fuzz_exists("AP1990.ZOL")) check_year_file(fuzz_read("AP1990.ZOL"), 1990);
    return 0;
}
