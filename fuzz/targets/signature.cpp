// The version signature of ZOL.COM, read from the installed file: any
// bytes give either "Invalid ZOL.COM" or a version line, and the major is
// 0 exactly when the product word is missing.
#include <cstring>
#include <string>
#include "console/screen.h"
#include "fuzz/support.h"
#include "install/main_flow.h"
#include "install/state.h"
#include "platform/bios/testing/memory_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    static uint8_t buffer[WORK_BUFFER_SIZE];
    work_buffer = buffer;
    std::strcpy(install_directory, "C:\\");
    fuzz_write("ZOL.COM", data, size);
    bool ended = fuzz_run([] { probe_installed_version(); });
    FUZZ_CHECK(!ended);
    std::string screen;
    for (int row = 0; row < 25; row++) screen += memory_row(row);
    if (size < 16) {
        FUZZ_CHECK(screen.find("ERROR: cannot read file ZOL.COM") != std::string::npos);
        return 0;
    }
    bool product = std::memcmp(data + 3, "ZOL", 3) == 0;
    FUZZ_CHECK((installed_major == 0) == (!product || data[6] == 0 || data[6] == '0'));
    FUZZ_CHECK((screen.find("Invalid ZOL.COM") != std::string::npos) == (installed_major == 0));
    return 0;
}
