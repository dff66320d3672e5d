// An old ZOL.CFG of any version, carried into a new ZOL.CF5: the new file
// is 7680 bytes, the template's wherever no setting is carried, and every
// string field ends inside its width.
#include <cstdlib>
#include <cstring>
#include <string>
#include "fuzz/support.h"
#include "install/config.h"
#include "install/state.h"

static std::string template_bytes() {
    std::string t(CF5_FILE_SIZE, '\0');
    for (size_t i = 0; i < t.size(); i++) t[i] = char('a' + i % 23);
    return t;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    static const std::string tmpl = template_bytes();
    if (!work_buffer) work_buffer = static_cast<uint8_t*>(std::malloc(WORK_BUFFER_SIZE));
    std::strcpy(install_directory, "C:\\");
    fuzz_write("ZOLDEF.CF5", tmpl);
    fuzz_write("ZOL.CFG", data, size);
    bool ended = fuzz_run([] {
        load_default_config();
        convert_user_config("C:\\");
    });
    FUZZ_CHECK(!ended);
    FUZZ_CHECK(fuzz_read("ZOL.CFG") == std::string(reinterpret_cast<const char*>(data), size));
    std::string out = fuzz_read("ZOL.CF5");
    FUZZ_CHECK(out.size() == CF5_FILE_SIZE);
    FUZZ_CHECK(out.compare(0, 22, tmpl, 0, 22) == 0);   // signature, A+0 to A+5
    FUZZ_CHECK(out.compare(35, 13, tmpl, 35, 13) == 0); // A+19 to A+31
    FUZZ_CHECK(out.substr(48, 32) == std::string(32, '\0'));
    FUZZ_CHECK(out.substr(232, 280) == std::string(280, '\0'));
    FUZZ_CHECK(out.compare(512, CF5_MENU_SIZE, tmpl, 512, CF5_MENU_SIZE) == 0);
    struct Field {
        size_t offset, width;
    };
    for (Field f :
         {Field{88, 24}, Field{118, 28}, Field{146, 28}, Field{174, 28}, Field{202, 30}}) {
        // Either the template's (which has no NUL) or a carried string.
        std::string field = out.substr(f.offset, f.width);
        FUZZ_CHECK(field == tmpl.substr(f.offset, f.width) ||
                   field.find('\0') != std::string::npos);
    }
    return 0;
}
