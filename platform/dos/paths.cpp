// The rules of paths that folder drives and image drives share: the
// lexical parse of a DOS path, host paths split into parts, the depth DOS
// can show, and which symbolic links a walk as root may follow.
#include "internal.h"

static bool is_separator(char c) {
    return c == '\\' || c == '/';
}

int dos_path_drive(const char* path) {
    char c = path[0];
    // The low five bits of a letter are its place in the alphabet in either case: 'C' (0x43) and
    // 'c' (0x63) both give 3, so drive 2.
    if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && path[1] == ':') return (c & 0x1f) - 1;
    if (c != 0 && path[1] == ':' && !is_separator(c)) return -1;
    return dos_current_drive();
}

// One folder up from the parts made whole so far; false above the root.
static bool up(DosPathParts* w) {
    if (w->dirs.empty()) return false;
    w->dirs.pop_back();
    // from_current counts the leading dirs taken from the current directory, and start() views the
    // held chain at that depth. With A\B current, "..\C" lowers it from 2 to 1, so C is looked up
    // in A and not in B.
    if (w->from_current > w->dirs.size()) w->from_current = w->dirs.size();
    return true;
}

// Sets outside only when ".." climbs above the root and never clears it, so the caller must pass
// it in as false.
DosError dos_parse_path(const char* path, bool folder, DosPathParts* w, bool* outside) {
    int drive = dos_path_drive(path);
    const DosDriveState* state = dos_drive_state(drive);
    bool image = dos_image_drive(drive);
    if (!state && !image) return DOS_INVALID_DRIVE;
    const char* p = path;
    if (p[0] != 0 && p[1] == ':') p += 2;
    w->drive = drive;
    w->dirs.clear();
    w->from_current = 0;
    w->last.clear();
    if (is_separator(*p)) {
        p++;
    } else if (state) {
        // An image drive's current directory is always its root.
        for (const std::string& name : state->current.names()) w->dirs.push_back({name, true});
        w->from_current = w->dirs.size();
    }
    std::vector<std::string> pieces;
    for (;;) {
        const char* q = p;
        while (*q && !is_separator(*q)) q++;
        pieces.emplace_back(p, size_t(q - p));
        if (!*q) break;
        p = q + 1;
    }
    // Drops one empty piece: "A\" means A, and "C:" alone the current directory. A second trailing
    // separator leaves an empty piece, which is refused below.
    if (folder && pieces.back().empty()) pieces.pop_back();
    size_t count = folder ? pieces.size() : pieces.size() - 1;
    for (size_t i = 0; i < count; i++) {
        const std::string& piece = pieces[i];
        if (piece.empty() || dos_has_wildcards(piece)) return DOS_PATH_NOT_FOUND;
        if (piece == ".") continue;
        if (piece == "..") {
            if (up(w)) continue;
            *outside = true;
            return DOS_PATH_NOT_FOUND;
        }
        w->dirs.push_back({piece, false});
    }
    if (folder) return DOS_OK;
    w->last = pieces.back();
    if (w->last == "..") {
        if (!up(w)) {
            *outside = true;
            return DOS_PATH_NOT_FOUND;
        }
        // The parent is already taken from dirs, so "A\B\.." ends as dirs A and last ".", which
        // dos_resolve treats as the folder itself.
        w->last.assign(1, '.');
    }
    return DOS_OK;
}

std::vector<std::string> dos_split_host(const std::string& text) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < text.size()) {
        size_t j = text.find('/', i);
        if (j == std::string::npos) j = text.size();
        // Repeated, leading and trailing slashes give no empty parts: "/a//b/" becomes a and b.
        if (j > i) parts.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

bool dos_depth_fits(const std::vector<std::string>& names) {
    size_t length = 0;
    for (const std::string& name : names) length += name.size() + 1;
    return length <= DOS_DIRECTORY_SIZE;
}

bool dos_others_write(const struct stat& folder) {
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

void DosLinkRule::note(const struct stat& folder, const struct stat& link) {
    uid_t maker = folder.st_uid;
    // Where group or others may write, a link's own owner counts as its maker, unless that is
    // root; elsewhere the folder's owner does.
    if (dos_others_write(folder) && link.st_uid != 0) maker = link.st_uid;
    if (maker != folder.st_uid) foreign = true;
    if (maker == 0) return;
    // Once two different users have steered the walk, mixed stays set and allows() refuses
    // whatever the end folder is.
    if (steer != 0 && steer != maker) mixed = true;
    steer = maker;
}

bool DosLinkRule::allows(const struct stat& end) const {
    return steer == 0 || (!mixed && end.st_uid == steer);
}
