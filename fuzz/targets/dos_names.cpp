// Names and paths as DOS sees them, through the layer's public calls on a
// small folder: the input is a search pattern, a NUL, and a path to open.
// A search in the drive's root finds exactly the valid 8.3 names that
// DOS's wildcard rules let through, in order; no path opens anything
// outside the drive, and a plain name opens the file it names.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>
#include "fuzz/support.h"
#include "platform/dos/dos.h"

// The root's entries: host name, and the name a search shows ("" when none).
struct Entry {
    const char* host;
    const char* shown;
};
static const Entry root_entries[] = {
    {"AP011990.ZOL", "AP011990.ZOL"},
    {"emmail.mbx", "EMMAIL.MBX"},
    {"Mixed.Txt", "MIXED.TXT"},
    {"README", "README"},
    {"A.B", "A.B"},
    {"LONGNAME.TEXT", ""},
    {".hidden", ""},
    {"with space.txt", ""},
    {"NINECHARS.X", ""},
};

// DOS's padded 8 + 3 form, written out here on its own.
static std::string fcb(const std::string& name) {
    std::string out;
    size_t dot = name.find('.');
    std::string parts[2] = {name.substr(0, dot),
                            dot == std::string::npos ? "" : name.substr(dot + 1)};
    size_t widths[2] = {8, 3};
    for (int k = 0; k < 2; k++) {
        std::string part;
        for (char c : parts[k]) {
            if (part.size() == widths[k]) break;
            if (c == '*') {
                part.append(widths[k] - part.size(), '?');
                break;
            }
            part += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
        }
        part.append(widths[k] - part.size(), ' ');
        out += part;
    }
    return out;
}

static bool matches(const std::string& pattern, const std::string& name) {
    std::string p = fcb(pattern), n = fcb(name);
    for (int i = 0; i < 11; i++)
        if (p[i] != '?' && p[i] != n[i]) return false;
    return true;
}

static std::string normalized(const std::string& name) {
    std::string upper;
    for (char c : name) upper += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    size_t dot = upper.find('.');
    if (dot == std::string::npos) return upper.substr(0, 8);
    std::string ext = upper.substr(dot + 1, 3);
    return upper.substr(0, std::min<size_t>(dot, 8)) + (ext.empty() ? "" : "." + ext);
}

static bool plain(const std::string& s) {
    return s.find_first_of("\\/:") == std::string::npos;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    for (const Entry& e : root_entries) fuzz_write(e.host, std::string("file:") + e.host);
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string pattern = input.substr(0, nul);
    std::string path = nul == std::string::npos ? pattern : input.substr(nul + 1);
    path = path.substr(0, path.find('\0'));

    if (!pattern.empty()) {
        std::vector<std::string> found;
        FindBlock block;
        int rc = dos_find_first(pattern.c_str(), 0x31, &block);
        while (rc == DOS_OK && found.size() < 20) {
            FUZZ_CHECK(std::memchr(block.name, 0, sizeof block.name) != nullptr);
            found.push_back(block.name);
            rc = dos_find_next(&block);
        }
        FUZZ_CHECK(rc != DOS_OK);
        FUZZ_CHECK(std::is_sorted(found.begin(), found.end()));
        if (plain(pattern)) {
            std::vector<std::string> expected;
            // Without wildcards a pattern is one name, cut to 8.3 as DOS
            // cuts it; with them, DOS's padded match.
            bool one = pattern.find_first_of("*?") == std::string::npos;
            for (const Entry& e : root_entries)
                if (*e.shown && (one ? normalized(pattern) == e.shown : matches(pattern, e.shown)))
                    expected.push_back(e.shown);
            std::sort(expected.begin(), expected.end());
            FUZZ_CHECK(found == expected);
        } else {
            for (const std::string& name : found)
                FUZZ_CHECK(std::any_of(std::begin(root_entries), std::end(root_entries),
                                       [&](const Entry& e) { return name == e.shown; }));
        }
    }

    if (!path.empty()) {
        uint16_t handle;
        char buffer[64] = {};
        unsigned done = 0;
        bool opened = dos_open(path.c_str(), DOS_READ, &handle) == DOS_OK;
        if (opened) {
            (void)dos_read(handle, buffer, sizeof buffer - 1, &done);
            (void)dos_close(handle);
            FUZZ_CHECK(std::strncmp(buffer, "outside", 7) != 0);
        }
        std::string name = normalized(path);
        if (plain(path) && path.find_first_of("*?") == std::string::npos)
            for (const Entry& e : root_entries)
                if (*e.shown && name == e.shown) {
                    FUZZ_CHECK(opened);
                    FUZZ_CHECK(std::string(buffer) == std::string("file:") + e.host);
                }
    }
    return 0;
}
