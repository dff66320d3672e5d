// DOS 8.3 names and DOS's wildcard matching, and how a DOS name, bytes of
// code page 437, meets the host's names, UTF-8.
#include <cstring>
#include "internal.h"
#include "platform/cp437/cp437.h"

// The letters of code page 437 that it has in both cases, as DOS's country
// table pairs them: small, then capital.
static const uint8_t letter_pairs[][2] = {
    {0x87, 0x80}, // ç Ç
    {0x81, 0x9A}, // ü Ü
    {0x82, 0x90}, // é É
    {0x84, 0x8E}, // ä Ä
    {0x86, 0x8F}, // å Å
    {0x91, 0x92}, // æ Æ
    {0x94, 0x99}, // ö Ö
    {0xA4, 0xA5}, // ñ Ñ
};

static uint8_t upper_of(uint8_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    for (const auto& pair : letter_pairs)
        if (c == pair[0]) return pair[1];
    return c;
}

static uint8_t lower_of(uint8_t c) {
    if (c >= 'A' && c <= 'Z') return uint8_t(c - 'A' + 'a');
    for (const auto& pair : letter_pairs)
        if (c == pair[1]) return pair[0];
    return c;
}

std::string dos_upper(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = char(upper_of(uint8_t(c)));
    return out;
}

std::string dos_lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = char(lower_of(uint8_t(c)));
    return out;
}

std::string dos_host_spelling(const std::string& name) {
    std::string out;
    char bytes[3];
    for (char c : name) out.append(bytes, cp437_utf8(uint8_t(c), bytes));
    return out;
}

bool dos_name_of_host(const std::string& host, std::string* name) {
    name->clear();
    bool ascii = true, utf8 = true;
    for (size_t i = 0; i < host.size() && utf8;) {
        uint32_t code = 0;
        size_t n = cp437_decode_utf8(host.data() + i, host.size() - i, &code);
        ascii = ascii && code < 0x80;
        utf8 = n > 0;
        i += n;
    }
    // Not UTF-8: a name made of the DOS name's own bytes.
    if (ascii || !utf8) {
        *name = host;
        return true;
    }
    bool shown = true;
    for (size_t i = 0; i < host.size();) {
        uint32_t code;
        i += cp437_decode_utf8(host.data() + i, host.size() - i, &code);
        // Only a letter or sign of the upper half: the glyphs of the control
        // codes are no characters of a name.
        int ch = code < 0x80 ? int(code) : cp437_code(code);
        if (code >= 0x80 && ch < 0x80) {
            ch = '?';
            shown = false;
        }
        name->push_back(char(ch));
    }
    return shown;
}

bool dos_upper_of_host(const std::string& host, std::string* upper) {
    if (!dos_name_of_host(host, upper)) return false;
    *upper = dos_upper(*upper);
    return true;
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
        if (!name_char(c) || upper_of(c) != c) return false;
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
        out[n++] = char(upper_of(c));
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
    const std::string lower = dos_lower(upper);
    const std::string spellings[] = {dos_host_spelling(upper), dos_host_spelling(lower), upper,
                                     lower};
    int rank = 0;
    for (const std::string& spelling : spellings) {
        if (host == spelling) return rank;
        rank++;
    }
    return rank;
}

int dos_host_preference(const std::string& a, const std::string& b, const std::string& upper) {
    int ra = preference_rank(a, upper), rb = preference_rank(b, upper);
    // For "README", "readme" (1) comes before "ReadMe" (2), though byte order alone would reverse
    // them.
    if (ra != rb) return ra - rb;
    return a.compare(b);
}
