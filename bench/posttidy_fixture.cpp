// Makes the benchmark folder of the mail cleanup: 8 mailboxes holding the
// numbers 1 to 2048 (256 records in use each, plus 32 not in use), 10,000
// message files that they refer to (each number under up to five names:
// leading zeros, a letter after the digits) and 90,000 orphans
// EM900000.ZOL to EM989999.ZOL (ORPHANS of them from EM900000.ZOL on, if
// given).
// Usage: posttidy_fixture DIR [ORPHANS]
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "site/formats.h"

static void put(const std::string& path, const std::string& bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) ||
        close(fd) != 0) {
        perror(path.c_str());
        _exit(1);
    }
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        fprintf(stderr, "usage: %s DIR [ORPHANS]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    char name[32];
    for (int box = 0; box < 8; box++) {
        std::string bytes(MAILBOX_HEADER_SIZE, '\0');
        unsigned count = 256 + 32;
        bytes[MAILBOX_COUNT_AT] = char(count & 0xFF);
        bytes[MAILBOX_COUNT_AT + 1] = char(count >> 8);
        for (unsigned i = 0; i < count; i++) {
            std::string rec(MAILBOX_RECORD_SIZE, '\0');
            uint32_t n = box * 256 + (i < 256 ? i + 1 : 5000 + i);
            for (int b = 0; b < 4; b++) rec[MAILBOX_NUMBER_AT + b] = char(n >> (8 * b));
            if (i >= 256) rec[MAILBOX_STATUS_AT] = char(MAILBOX_STATUS_UNUSED);
            bytes += rec;
        }
        snprintf(name, sizeof name, "/EM%06d.MBX", box + 1);
        put(dir + name, bytes);
    }
    const std::string body(64, 'm');
    const char* forms[5] = {"/EM%06d.ZOL", "/EM%05d.ZOL", "/EM%04d.ZOL", "/EM%04dA.ZOL",
                            "/EM%04dB.ZOL"};
    int kept = 0;
    for (int n = 1; n <= 2048 && kept < 10000; n++)
        for (int f = 0; f < 5 && kept < 10000; f++, kept++) {
            snprintf(name, sizeof name, forms[f], n);
            put(dir + name, body);
        }
    int orphans = argc == 3 ? atoi(argv[2]) : 90000;
    for (int n = 900000; n < 900000 + orphans; n++) {
        snprintf(name, sizeof name, "/EM%06d.ZOL", n);
        put(dir + name, body);
    }
    return 0;
}
