// Configuration conversion.  The template ZOLDEF.CF5 is read once; every
// directory without a ZOL.CF5 gets one built from it, with the settings of
// an old ZOL.CFG (versions 4.11 to 4.99) carried over field by field.
#include "install/config.h"
#include "install/state.h"
#include "console/binary.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include <cstdlib>
#include <cstring>

DefaultConfig default_config;

static bool seek_to(uint16_t handle, int32_t offset) {
    uint32_t position;
    return dos_seek(handle, offset, DOS_SEEK_SET, &position) == DOS_OK;
}

void load_default_config() {
    char path[DOS_PATH_SIZE];
    uint16_t handle;
    build_file_path(path, install_directory, "ZOLDEF.CF5");
    if (dos_open(path, DOS_READ, &handle) != DOS_OK)
        fatal_exit("No configure file ZOLDEF.CF5 found\n");
    const char* read_error = "ERROR: cannot read configure file ZOLDEF.CF5\a\n";
    if (!read_exact(handle, default_config.signature, CF5_SIGNATURE_SIZE) ||
        !read_exact(handle, default_config.block_a, CF5_BLOCK_A_SIZE) ||
        !seek_to(handle, CF5_BLOCK_B_OFFSET) ||
        !read_exact(handle, default_config.block_b, CF5_BLOCK_B_SIZE))
        fatal_exit(read_error);
    // Taken once; a second load reads into the same block.
    if (default_config.menu == nullptr)
        default_config.menu = static_cast<uint8_t*>(std::malloc(CF5_MENU_SIZE));
    if (default_config.menu == nullptr)
        fatal_exit("ERROR: not enough memory to read menu file\a\n");
    seek_to(handle, CF5_MENU_OFFSET);
    if (!read_exact(handle, default_config.menu, CF5_MENU_SIZE)) fatal_exit(read_error);
    (void)dos_close(handle); // only read: nothing to lose
}

// The two old layouts.  Sources are byte offsets in ZOL.CFG, signature
// included; a negative source -1 - v stands for the constant v.
enum : unsigned { LAYOUT_411_LENGTH = 211, LAYOUT_420_LENGTH = 201 };
#define CONSTANT(v) (-1 - (v))

struct FieldMap {
    char block;     // 'A' or 'B'
    uint8_t offset; // in the block
    uint8_t width;  // 1 (byte) or 2 (word, copied unchanged)
    int16_t source_411;
    int16_t source_420;
};

static const FieldMap field_map[] = {
    {'A', 6, 1, 28, 36},
    {'A', 7, 2, 31, 39},
    {'A', 9, 1, 33, 41},
    {'A', 10, 2, 35, 43},
    {'A', 12, 2, 37, 45},
    {'A', 14, 2, CONSTANT(5), 195},
    {'A', 16, 1, CONSTANT(5), 197},
    {'A', 17, 1, CONSTANT(1), 198},
    {'A', 18, 1, CONSTANT(0), 199},
    {'B', 0, 1, 29, 37},
    {'B', 1, 1, 30, 38},
    {'B', 2, 1, 34, 42},
    {'B', 3, 2, 39, 47},
    {'B', 5, 2, 41, 49},
    {'B', 7, 1, CONSTANT(1), 200},
    {'B', 32, 1, 71, 79},
    {'B', 33, 1, 72, 80},
    {'B', 34, 1, 73, 81},
    {'B', 35, 1, 74, 82},
    {'B', 36, 2, 75, 83},
};

// Strings of block B: new offset and field width; old offset and field
// width in each layout.  Layout 4.11's fifth string runs to the end of
// what is read.
struct StringMap {
    uint8_t offset;
    uint8_t width;
    uint8_t source_411, width_411;
    uint8_t source_420, width_420;
};

static const StringMap string_map[] = {
    {8, 24, 47, 24, 55, 24},
    {38, 28, 77, 28, 85, 28},
    {66, 28, 105, 28, 113, 28},
    {94, 28, 133, 28, 141, 28},
    {122, 30, 161, LAYOUT_411_LENGTH - 161, 169, 26},
};

// The old file's bytes as read, and how many of them there are.  A field
// whose source lies (partly) beyond them keeps the template's value.
struct OldConfig {
    const uint8_t* bytes;
    unsigned length;
    bool layout_420;
};

static void carry_fields(const OldConfig* old, uint8_t* block_a, uint8_t* block_b) {
    for (const FieldMap& f : field_map) {
        uint8_t* to = (f.block == 'A' ? block_a : block_b) + f.offset;
        int source = old->layout_420 ? f.source_420 : f.source_411;
        if (source < 0) {
            int value = -1 - source;
            to[0] = uint8_t(value);
            if (f.width == 2) to[1] = uint8_t(value >> 8);
        } else if (unsigned(source) + f.width <= old->length) {
            std::memcpy(to, old->bytes + source, f.width);
        }
    }
    for (const StringMap& s : string_map) {
        unsigned source = old->layout_420 ? s.source_420 : s.source_411;
        unsigned width = old->layout_420 ? s.width_420 : s.width_411;
        if (source >= old->length) continue;
        unsigned avail = old->length - source < width ? old->length - source : width;
        const uint8_t* from = old->bytes + source;
        unsigned n = 0;
        while (n < avail && from[n] != 0) n++;
        // Cut off by the end of the file before its NUL: keep the template.
        if (n == avail && avail < width) continue;
        // Without a NUL inside the old field, or too long for the new one:
        // truncated, so that the copy stays inside the new field.
        if (n > s.width - 1u) n = s.width - 1u;
        std::memcpy(block_b + s.offset, from, n);
        block_b[s.offset + n] = 0;
    }
}

// Reads ZOL.CFG (already open) and carries its settings into the working
// blocks when its version can be converted.
// False when the file could not be read: a read error is no short file,
// and a template in its place would lose its settings for good.
static bool read_old_config(uint16_t handle, uint8_t* block_a, uint8_t* block_b) {
    uint8_t* bytes = work_buffer;
    unsigned got = 0;
    if (dos_read(handle, bytes, VERSION_SIGNATURE_SIZE, &got) != DOS_OK) return false;
    if (got < VERSION_SIGNATURE_SIZE) {
        screen_printf("  Invalid configure file...ignoring it\n");
        return true;
    }
    int8_t major = 0, minor = 0;
    parse_version_signature(bytes, &major, &minor);
    if (major < 4 || minor < 11) {
        screen_printf("  Configure file cannot be converted...ignoring it\n");
        return true;
    }
    if (major > 4) {
        screen_printf("  Invalid configure file...ignoring it\n");
        return true;
    }
    OldConfig old = {bytes, 0, minor >= 20};
    unsigned want = old.layout_420 ? LAYOUT_420_LENGTH : LAYOUT_411_LENGTH;
    unsigned done = 0;
    if (!seek_to(handle, 0) || dos_read(handle, bytes, want, &done) != DOS_OK) return false;
    old.length = done;
    carry_fields(&old, block_a, block_b);
    if (old.layout_420) {
        // Byte 199 counts from 4.22 on, byte 200 from 4.30 on; before, the
        // version decides them, however long the file is.
        if (minor < 22) block_a[18] = 0;
        if (minor < 30) block_b[7] = 1;
    }
    return true;
}

static const uint8_t zeros[CF5_GAP2_SIZE] = {};

void convert_user_config(const char* directory) {
    uint8_t block_a[CF5_BLOCK_A_SIZE];
    uint8_t block_b[CF5_BLOCK_B_SIZE];
    std::memcpy(block_a, default_config.block_a, sizeof block_a);
    std::memcpy(block_b, default_config.block_b, sizeof block_b);

    char path[DOS_PATH_SIZE];
    FindBlock find_block;
    build_file_path(path, directory, "ZOL.CF5");
    // Hidden or system, it is the user's configuration all the same.
    if (find_any_file(&find_block, path)) {
        screen_printf("  Configure file is good\n");
        return;
    }
    // A failed look is no absence: the file there would be replaced.
    if (find_file_error() != DOS_OK) {
        report_error(path, error_reason(DosError(find_file_error())),
                     "  ERROR: cannot look for %s\a\n", error_name("ZOL.CF5"));
        return;
    }
    char old_path[DOS_PATH_SIZE];
    uint16_t handle;
    build_file_path(old_path, directory, "ZOL.CFG");
    DosError rc = dos_open(old_path, DOS_READ, &handle);
    const char* reason = error_reason(rc);
    if (rc == DOS_OK) {
        bool read = read_old_config(handle, block_a, block_b);
        (void)dos_close(handle); // only read: nothing to lose
        if (!read) rc = DOS_ACCESS_DENIED;
        reason = exact_failure_reason();
    } else if (rc == DOS_FILE_NOT_FOUND || rc == DOS_PATH_NOT_FOUND) {
        rc = DOS_OK; // no old file: the template alone
    } else if (find_any_file(&find_block, old_path) ? find_block.size == 0
                                                    : find_file_error() == DOS_OK) {
        // Nothing to carry over from it (a special file shows no bytes):
        // the template alone.
        rc = DOS_OK;
    }
    if (rc != DOS_OK) {
        report_error(old_path, reason, "  ERROR: cannot read %s, no ZOL.CF5 made\a\n",
                     error_name("ZOL.CFG"));
        return;
    }

    // The new file is written beside the target and takes its place only
    // when every byte is written, so a failure never leaves a short
    // ZOL.CF5 that a later run would take for a good one.
    screen_printf("  Creating new configure file\n");
    rc = dos_create_temp(path, false, &handle);
    if (rc != DOS_OK) {
        report_error(path, error_reason(rc), "  ERROR: Cannot create %s\a\n",
                     error_name("ZOL.CF5"));
        return;
    }
    struct Piece {
        const void* data;
        unsigned count;
    };
    const Piece pieces[] = {
        {default_config.signature, CF5_SIGNATURE_SIZE},
        {block_a, CF5_BLOCK_A_SIZE},
        {zeros, CF5_GAP1_SIZE},
        {block_b, CF5_BLOCK_B_SIZE},
        {zeros, CF5_GAP2_SIZE},
        {default_config.menu, CF5_MENU_SIZE},
    };
    for (const Piece& p : pieces) {
        if (!write_exact(handle, p.data, p.count)) {
            report_error(path, exact_failure_reason(), "ERROR: cannot write configure file %s\a\n",
                         error_name("ZOL.CF5"));
            dos_discard_temp(handle);
            return;
        }
    }
    rc = dos_commit_temp(handle);
    if (rc != DOS_OK)
        report_error(path, error_reason(rc), "ERROR: cannot write configure file %s\a\n",
                     error_name("ZOL.CF5"));
}
