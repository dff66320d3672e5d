// DOS 8.3 names and DOS's wildcard matching.
#include <cstring>
#include "internal.h"

// Compares with plain ASCII ranges rather than toupper, so the result doesn't depend on the
// locale.
std::string dos_upper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::string dos_lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Characters DOS allows in a name or extension (wildcards are not names).
static bool name_char(unsigned char c) {
    // The test against the blank comes first because strchr also finds the terminating zero of its
    // set; it drops control characters too. Bytes from 0x7F up pass.
    return c > ' ' && !std::strchr(".\"/\\[]:|<>+=;,*?", c);
}

static bool valid_part(const std::string& part, size_t max) {
    if (part.empty() || part.size() > max) return false;
    for (unsigned char c : part)
        if (!name_char(c) || (c >= 'a' && c <= 'z')) return false;
    return true;
}

bool dos_valid_name(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) return valid_part(name, 8);
    // A second point falls into the extension, where name_char refuses it; "A." and ".C" fail on
    // their empty part.
    return valid_part(name.substr(0, dot), 8) && valid_part(name.substr(dot + 1), 3);
}

std::string dos_normalize_name(const std::string& component) {
    std::string upper = dos_upper(component);
    size_t dot = upper.find('.');
    if (dot == std::string::npos) return upper.substr(0, 8);
    // "readme.html" gives "README.HTM" and "name." gives "NAME". Later points stay in the
    // extension: "a.b.c" gives "A.B.C", which dos_valid_name refuses.
    std::string extension = upper.substr(dot + 1, 3);
    std::string base = upper.substr(0, dot).substr(0, 8);
    return extension.empty() ? base : base + "." + extension;
}

// One part of the 8 + 3 form: characters up to width, '*' fills with '?',
// the rest of the part is dropped, blanks pad.
static void fcb_part(const char* text, size_t length, char* out, size_t width) {
    size_t n = 0;
    for (size_t i = 0; i < length && n < width; i++) {
        unsigned char c = uint8_t(text[i]);
        if (c == '*') {
            while (n < width) out[n++] = '?';
            break;
        }
        out[n++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
    }
    while (n < width) out[n++] = ' ';
}

// "*.c" becomes eight '?', then 'C' and two blanks. A name without a point gets a blank extension,
// so "*" matches only names that have none.
void dos_fcb_form(const std::string& name, char out[11]) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        fcb_part(name.data(), name.size(), out, 8);
        fcb_part("", 0, out + 8, 3);
    } else {
        fcb_part(name.data(), dot, out, 8);
        fcb_part(name.data() + dot + 1, name.size() - dot - 1, out + 8, 3);
    }
}

bool dos_fcb_match(const char pattern[11], const char name[11]) {
    // A '?' also matches padding, so "A?" finds "A" as well as "AB"; a '?' in name is not wild.
    for (int i = 0; i < 11; i++)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

bool dos_has_wildcards(const std::string& name) {
    return name.find_first_of("*?") != std::string::npos;
}

static int preference_rank(const std::string& host, const std::string& upper) {
    if (host == upper) return 0;
    if (host == dos_lower(upper)) return 1;
    return 2;
}

int dos_host_preference(const std::string& a, const std::string& b, const std::string& upper) {
    int ra = preference_rank(a, upper), rb = preference_rank(b, upper);
    // For "README", "readme" (1) comes before "ReadMe" (2), though byte order alone would reverse
    // them.
    if (ra != rb) return ra - rb;
    return a.compare(b);
}
