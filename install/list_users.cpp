// zol-install --list-users: the user base's entries as the walk reads them,
// and what the walk would do with each folder.
#include "install/list_users.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "console/errors.h"
#include "site/paths.h"
#include "site/users.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"
#include "platform/platform.h"

enum : unsigned {
    NAME_COLUMN = 16,      // the longest name
    DIRECTORY_COLUMN = 25, // most directories
};

// A host path or setting for the listing (non-printable bytes as \xNN).
static std::string host_text(const char* text) {
    char out[HOST_SHOWN_SIZE];
    host_show_text(text, out, sizeof out);
    return out;
}

// A field of the user base, in code page 437: its glyphs, and its
// control bytes as \xNN, so that no byte of the file acts on the terminal.
static std::string dos_text(const char* text, bool utf8) {
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (*p < 0x20 || *p == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", *p);
            out += escaped;
        } else if (*p < 0x80) {
            out += char(*p);
        } else {
            char glyph[4];
            out.append(glyph, platform_cp437_glyph(*p, utf8, glyph));
        }
    }
    return out;
}

// A DOS directory made whole, with its backslash, as the walk names it.
static void qualified(char* out, const char* directory) {
    qualify_directory(out, directory);
    std::strcat(out, "\\");
}

// Whether the drive of a qualified DOS path has the host's root as its root.
static bool at_host_root(const char* path) {
    char root[] = "?:\\";
    root[0] = path[0];
    char host[8];
    return dos_host_path(root, host, sizeof host) == DOS_OK && std::strcmp(host, "/") == 0;
}

// Whether a DOS path (its trailing backslash dropped) names an entry.
static bool entry_there(const char* folder) {
    char path[QUALIFY_BUFFER_SIZE + 1];
    std::strcpy(path, folder);
    size_t n = std::strlen(path);
    if (n > 3 && path[n - 1] == '\\') path[n - 1] = 0;
    DosFileStamp stamp;
    return dos_file_stamp(path, &stamp) == DOS_OK;
}

// What the walk would do with one folder; true when it would work there.
// Taken with its owner's rights as the installer takes them, then entered
// as the folder runs enter it.
static bool verdict(const char* folder, const char* global, bool is_global, std::string* text) {
    if (!is_global && dos_root_folder_outside(folder, global)) {
        *text = "skipped: owned by root, outside " + host_text(global);
        return false;
    }
    DosError rc = dos_begin_folder(folder);
    dos_end_folder();
    char host[HOST_PATH_SIZE];
    if (rc == DOS_OK) rc = dos_enter_dos_folder(folder, host, sizeof host);
    switch (rc) {
        case DOS_OK: *text = "visited: " + host_text(host); return true;
        case DOS_FILE_NOT_FOUND: *text = entry_there(folder) ? "not a folder" : "missing"; break;
        case DOS_PATH_NOT_FOUND:
        case DOS_INVALID_DRIVE: *text = "outside the drive map"; break;
        case DOS_ACCESS_DENIED: *text = "skipped: its owner's rights cannot be taken"; break;
        default: *text = "cannot be entered"; break;
    }
    return false;
}

// TEXT and the blanks that make it WIDTH characters wide (a glyph of
// several UTF-8 bytes is one character).
static std::string padded(const std::string& text, size_t width) {
    size_t characters = 0;
    for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
    return characters < width ? text + std::string(width - characters, ' ') : text;
}

static void entry(const std::string& name, const std::string& folder, const std::string& text) {
    std::printf("%s %s %s\n", padded(name, NAME_COLUMN).c_str(),
                padded(folder, DIRECTORY_COLUMN).c_str(), text.c_str());
}

int list_user_base(const char* program, const char* directory) {
    bool utf8 = platform_locale_utf8();
    char global[QUALIFY_BUFFER_SIZE + 1], path[DOS_PATH_SIZE];
    qualified(global, directory);
    build_file_path(path, global, "ZOL.USR");
    char host[HOST_PATH_SIZE];
    std::string shown = host_text(path);
    if (dos_host_path(global, host, sizeof host) == DOS_OK)
        shown +=
            " (" + host_text(host) + (host[std::strlen(host) - 1] == '/' ? "" : "/") + "ZOL.USR)";
    bool hint = at_host_root(global);
    UserBase base;
    UserBaseRead read = read_userbase_quietly(path, DOS_READ, &base);
    if (read != USERBASE_READ) {
        const char* line[] = {program, shown.c_str(), userbase_problem(read)};
        host_stderr_line(line, 3);
        const char* hint_line[] = {program, DRIVE_HINT};
        if (read == USERBASE_MISSING && hint) host_stderr_line(hint_line, 2);
        return 1;
    }
    std::printf("%s: %s form, %u user%s, in the walk's order:\n", shown.c_str(),
                base.old_format ? "old" : "new", base.count, base.count == 1 ? "" : "s");
    // Every name made whole first, as the walk does before it enters any.
    typedef char Folder[QUALIFY_BUFFER_SIZE + 1];
    Folder* folders =
        static_cast<Folder*>(std::malloc((base.count ? base.count : 1) * sizeof(Folder)));
    if (!folders) {
        const char* line[] = {program, shown.c_str(), userbase_problem(USERBASE_NO_MEMORY)};
        host_stderr_line(line, 3);
        std::free(base.records);
        return 1;
    }
    for (unsigned i = 0; i < base.count; i++) {
        char text[DOS_DIRECTORY_SIZE];
        field_text(text, base.records[i].directory, sizeof text - 1);
        qualified(folders[i], text);
    }
    bool hint_due = false;
    for (unsigned i = 0; i < base.count; i++) {
        char name[sizeof base.records[i].name + 1], text[DOS_DIRECTORY_SIZE];
        field_text(name, base.records[i].name, sizeof base.records[i].name);
        field_text(text, base.records[i].directory, sizeof text - 1);
        std::string what;
        if (!verdict(folders[i], global, false, &what)) hint_due = true;
        entry(dos_text(name, utf8), dos_text(text, utf8), what);
    }
    std::string what;
    if (!verdict(global, global, true, &what)) hint_due = true;
    entry("(the directory)", dos_text(global, utf8), what);
    std::free(folders);
    std::free(base.records);
    if (hint && hint_due) std::printf("%s\n", DRIVE_HINT);
    return 0;
}
