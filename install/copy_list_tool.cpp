// Writes the installer's copy list to a file, for tools/make-distribution:
// one line for each file the distribution holds for the list, in the order
// of the list, the three network variants of each resident program apart.
//
//   DISK ROW KIND OPERATION NETWORK SOURCE TARGET
//
// DISK is first or program, ROW the row's number (1 to 11), KIND the row's
// word for its files, OPERATION copy_if_absent, copy_product_file or
// copy_as, NETWORK the answer a variant is for ('-' for every other file).
// Lines beginning with '#' are comments.
//
// Usage: zol-copy-list OUTPUT
#include <cstdio>
#include "install/packaging.h"
#include "platform/dos/dos.h"

static const char* operation_name(CopyOperation operation) {
    switch (operation) {
        case COPY_IF_ABSENT: return "copy_if_absent";
        case COPY_PRODUCT_FILE: return "copy_product_file";
        case COPY_RESIDENT: return "copy_as";
    }
    return "?";
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zol-copy-list OUTPUT\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out,
                 "# The installer's copy list, written from its packaging tables at build time.\n"
                 "# DISK ROW KIND OPERATION NETWORK SOURCE TARGET\n");
    for (unsigned r = 0; r < COPY_ROW_COUNT; r++) {
        const CopyRow& row = copy_list[r];
        const char* disk = row.program_disk ? "program" : "first";
        for (unsigned i = 0; i < row.count; i++) {
            if (row.operation != COPY_RESIDENT) {
                std::fprintf(out, "%s %u %s %s - %s %s\n", disk, r + 1, row.kind,
                             operation_name(row.operation), row.names[i], row.names[i]);
                continue;
            }
            char source[DOS_NAME_SIZE], target[DOS_NAME_SIZE];
            resident_target_name(target, row.names[i]);
            for (const char* answer = NETWORK_ANSWERS; *answer; answer++) {
                resident_source_name(source, row.names[i], uint8_t(*answer));
                std::fprintf(out, "%s %u %s %s %c %s %s\n", disk, r + 1, row.kind,
                             operation_name(row.operation), *answer, source, target);
            }
        }
    }
    if (std::ferror(out) | std::fclose(out)) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
