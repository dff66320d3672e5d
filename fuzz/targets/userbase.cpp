// The user base ZOL.USR in either format: the walk visits each user's
// directory as a text of at most 63 characters and then the install
// directory; an old-format base is upgraded to a sorted new-format one as
// an upgrade in place leaves it (bytes behind the new records stay), and a
// new-format one is left byte for byte.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "console/binary.h"
#include "fuzz/support.h"
#include "install/state.h"
#include "install/userbase.h"
#include "site/formats.h"

static std::vector<std::string> visited;

static void note_directory(const char* directory) {
    visited.push_back(directory);
}

// True when a user's directory leaves the drive map, so that the walk
// skips it: a drive other than C:, or ".." above the root before any part
// that ends the path's reading (an empty part, a wildcard).
static bool leaves_drive_map(const char* field) {
    std::string d(field, strnlen(field, 63));
    size_t i = 0;
    if (d.size() >= 2 && d[1] == ':' && d[0] != '\\' && d[0] != '/') {
        if ((d[0] | 0x20) != 'c') return true;
        i = 2;
    }
    std::vector<std::string> pieces(1);
    for (; i < d.size(); i++) {
        if (d[i] == '\\' || d[i] == '/')
            pieces.emplace_back();
        else
            pieces.back() += d[i];
    }
    if (pieces.size() > 1 && pieces.front().empty()) pieces.erase(pieces.begin());
    if (pieces.back().empty()) pieces.pop_back();
    int depth = 0;
    for (const std::string& piece : pieces) {
        if (piece.empty() || piece.find_first_of("*?") != std::string::npos) return false;
        if (piece == ".") continue;
        if (piece == "..") {
            if (depth == 0) return true;
            depth--;
        } else {
            depth++;
        }
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    std::strcpy(install_directory, "C:\\");
    fuzz_write("ZOL.USR", data, size);
    std::string before(reinterpret_cast<const char*>(data), size);
    visited.clear();
    bool ended = fuzz_run([] { walk_userbase(note_directory); });
    FUZZ_CHECK(!ended);
    FUZZ_CHECK(!visited.empty() && visited.back() == "C:\\");
    for (const std::string& d : visited) FUZZ_CHECK(d.size() <= 63);

    unsigned magic = size >= 2 ? get16(data + USERBASE_MAGIC_AT) : 0;
    unsigned count = size >= 4 ? get16(data + USERBASE_COUNT_AT) : 0;
    size_t header = magic == USERBASE_MAGIC_OLD ? USERBASE_HEADER_OLD : USERBASE_HEADER_NEW;
    bool complete = (magic == USERBASE_MAGIC_OLD || magic == USERBASE_MAGIC_NEW) &&
                    count <= USERBASE_MAX_USERS &&
                    size >= header + size_t(count) * USER_RECORD_SIZE;
    unsigned skipped = 0;
    if (complete)
        for (unsigned i = 0; i < count; i++) {
            // The directory field of record i (in stored order; the walk's
            // order does not change the number).
            const uint8_t* r = data + header + size_t(i) * USER_RECORD_SIZE;
            char field[sizeof UserRecord{}.directory + 1] = {};
            std::memcpy(field, r + USER_DIRECTORY_AT, sizeof UserRecord{}.directory);
            skipped += leaves_drive_map(field);
        }
    FUZZ_CHECK(visited.size() == (complete ? count + 1 - skipped : 1));
    std::string after = fuzz_read("ZOL.USR");
    if (!complete || magic == USERBASE_MAGIC_NEW) {
        FUZZ_CHECK(after == before);
        return 0;
    }
    size_t end = USERBASE_HEADER_NEW + size_t(count) * USER_RECORD_SIZE;
    FUZZ_CHECK(after.size() == std::max(before.size(), end));
    const uint8_t* a = reinterpret_cast<const uint8_t*>(after.data());
    FUZZ_CHECK(get16(a + USERBASE_MAGIC_AT) == USERBASE_MAGIC_NEW &&
               get16(a + USERBASE_COUNT_AT) == count && get16(a + USERBASE_ZERO_AT) == 0);
    FUZZ_CHECK(get16(a + USERBASE_KEPT_AT) == get16(data + USERBASE_KEPT_AT));
    for (unsigned i = 1; i < count; i++)
        FUZZ_CHECK(std::strncmp(after.data() + USERBASE_HEADER_NEW + (i - 1) * USER_RECORD_SIZE,
                                after.data() + USERBASE_HEADER_NEW + i * USER_RECORD_SIZE,
                                sizeof UserRecord{}.name) <= 0);
    // The records are the old ones, sorted, each cleaned behind its strings.
    for (unsigned i = 0; i < count; i++) {
        const char* r = after.data() + USERBASE_HEADER_NEW + i * USER_RECORD_SIZE;
        FUZZ_CHECK(std::string(r + USER_EXT_AREA_AT, size_t(USER_RECORD_SIZE) - USER_EXT_AREA_AT) ==
                   std::string(size_t(USER_RECORD_SIZE) - USER_EXT_AREA_AT, '\0'));
        bool found = false;
        for (unsigned j = 0; j < count && !found; j++)
            found = std::strncmp(r, before.data() + USERBASE_HEADER_OLD + j * USER_RECORD_SIZE,
                                 sizeof UserRecord{}.name) == 0;
        FUZZ_CHECK(found);
    }
    if (before.size() > end) FUZZ_CHECK(after.substr(end) == before.substr(end));
    return 0;
}
