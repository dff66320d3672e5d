// A typed directory made whole, and a file's path in a directory.
#include "site/paths.h"
#include <cstring>
#include "console/dosserv.h"

// out must already hold a NUL-ended string; text is cut so that the result stays within
// QUALIFY_BUFFER_SIZE.
static void append(char* out, const char* text) {
    size_t used = std::strlen(out);
    size_t room = QUALIFY_BUFFER_SIZE - 1 - used;
    size_t n = std::strlen(text);
    if (n > room) n = room;
    std::memcpy(out + used, text, n);
    out[used + n] = '\0';
}

void qualify_directory(char* out, const char* in) {
    const char* colon = std::strrchr(in, ':');
    const char* rest;
    if (colon) {
        size_t n = size_t(colon - in) + 1;
        std::memcpy(out, in, n);
        out[n] = '\0';
        rest = colon + 1;
    } else {
        out[0] = current_drive();
        out[1] = ':';
        out[2] = '\0';
        rest = in;
    }
    // With ZOL as D's current directory, D:MAIL becomes D:\ZOL\MAIL. A longer prefix before the
    // colon gets no current directory.
    if (rest[0] != '\\' && out[1] == ':') {
        char current[DOS_DIRECTORY_SIZE];
        if (current_directory(out[0], current) != 0) current[0] = '\0';
        append(out, "\\");
        append(out, current);
        // In the root current is empty and out already ends in a backslash.
        size_t n = std::strlen(out);
        if (out[n - 1] != '\\') append(out, "\\");
    }
    append(out, rest);
    size_t n = std::strlen(out);
    if (n > 0 && out[n - 1] == '\\') out[n - 1] = '\0';
}

void build_file_path(char* out, const char* dir, const char* name) {
    unsigned n = 0;
    while (n < DOS_DIRECTORY_SIZE - 1 && dir[n] != '\0') {
        out[n] = dir[n];
        n++;
    }
    // No separator is put in: dir has to bring its own.
    for (unsigned i = 0; name[i] != '\0' && n < DOS_PATH_SIZE - 1; i++) out[n++] = name[i];
    out[n] = '\0';
}
