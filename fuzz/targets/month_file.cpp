// An old month file, whole: its day index and the blocks it points to,
// converted into the year file of its year.  The old file is never
// changed, and what is stored reads back as a sound year file.
#include "calmove/convert.h"
#include "fuzz/support.h"
#include "fuzz/year_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    fuzz_write("AP031990.ZOL", data, size);
    bool ended = fuzz_run([] { convert_month_file("AP031990.ZOL", 3, 1990); });
    FUZZ_CHECK(!ended);
    FUZZ_CHECK(fuzz_read("AP031990.ZOL") == std::string(reinterpret_cast<const char*>(data), size));
    if (fuzz_exists("AP1990.ZOL")) check_year_file(fuzz_read("AP1990.ZOL"), 1990);
    return 0;
}
