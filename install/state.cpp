// The installer's shared state and the version signature parse.
#include "install/state.h"
#include <cstring>

uint8_t* work_buffer;
char install_directory[DOS_DIRECTORY_SIZE];
int8_t installed_major;
int8_t installed_minor;
InstallAnswers install_answers;
unsigned long files_copied, files_failed;

void parse_version_signature(const uint8_t* block, int8_t* major, int8_t* minor) {
    if (std::memcmp(block + 3, "ZOL", 3) != 0) {
        *major = 0;
        return;
    }
    uint8_t hi = block[6], lo = block[7];
    if (hi >= '0' && hi <= '9') {
        // Text form; a minor of 10 or more is coded from 'A' (10) on.
        *major = int8_t(hi - '0');
        *minor = int8_t(uint8_t(lo >= '0' && lo <= '9' ? lo - '0' : lo - 55));
    } else {
        *major = int8_t(hi);
        *minor = int8_t(lo);
    }
}
