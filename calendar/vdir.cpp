// The vdir export: the folder's files indexed once, then each event
// compared by its text without DTSTAMP (a year file that calmove rewrote
// changes every DTSTAMP, nothing else).
#include "calendar/vdir.h"
#include <cstring>
#include <vector>
#include "calendar/ics.h"
#include "platform/dos/dos.h"
#include "platform/host/hostio.h"

VdirCounts vdir_counts;

// A file larger than this is none of ours (one event is a few hundred bytes).
enum : size_t { VDIR_FILE_MAX = 1 << 16 };
static const char our_domain[] = "@zol-calendar";

VdirFolder::~VdirFolder() {
    host_close(fd);
}

uint64_t vdir_hash(const std::string& text) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : text) {
        hash ^= uint8_t(c);
        hash *= 0x100000001B3ull;
    }
    return hash;
}

bool vdir_our_uid(const std::string& uid) {
    size_t n = sizeof our_domain - 1;
    return uid.size() > n && uid.compare(uid.size() - n, n, our_domain) == 0 &&
           uid.find_first_of("/\\") == std::string::npos && uid[0] != '.';
}

// The UID of a calendar's text (its first UID line, unfolded), or empty.
static std::string uid_of(const std::string& text) {
    size_t at = text.find("\nUID:");
    if (at == std::string::npos) return {};
    at += 5;
    std::string uid;
    for (size_t i = at; i < text.size(); i++) {
        if (text[i] == '\r' || text[i] == '\n') {
            size_t j = i;
            while (j < text.size() && text[j] == '\r') j++;
            if (j < text.size() && text[j] == '\n') j++;
            if (j < text.size() && (text[j] == ' ' || text[j] == '\t')) {
                i = j;
                continue;
            }
            break;
        }
        uid += text[i];
    }
    return uid;
}

namespace {
struct Listing {
    VdirFolder* folder;
    std::vector<char> buffer;
    bool unreadable; // a file that could not be read: whose it is is not known
};

void index_entry(void* context, const char* name) {
    Listing* l = static_cast<Listing*>(context);
    size_t n = std::strlen(name);
    if (n < 5 || std::strcmp(name + n - 4, ".ics") != 0 || name[0] == '.') return;
    VdirEntry e{false, 0, {}, false};
    long length = host_read_file(l->folder->fd, name, l->buffer.data(), l->buffer.size(), &e.look);
    if (length == -2) l->unreadable = true;
    if (length >= 0) {
        std::string text(l->buffer.data(), size_t(length));
        std::string uid = uid_of(text);
        e.ours = vdir_our_uid(uid) && uid + ".ics" == name;
        if (e.ours) e.hash = vdir_hash(ics_without_stamp(text));
    }
    l->folder->entries.emplace(name, e);
}
} // namespace

const char* vdir_open(VdirFolder* folder, int parent, const char* name) {
    HostFolderResult sub = host_open_subfolder(parent, name);
    if (sub.fd < 0) return sub.problem;
    folder->fd = sub.fd;
    Listing listing{folder, std::vector<char>(VDIR_FILE_MAX), false};
    const char* problem = host_list_folder(folder->fd, index_entry, &listing);
    if (!problem && listing.unreadable) problem = "a file in it could not be read";
    // What a killed export left, once for the whole folder.
    if (!problem) host_sweep_folder(folder->fd);
    return problem;
}

const char* vdir_event(VdirFolder* folder, const std::string& uid, const std::string& text) {
    std::string name = uid + ".ics";
    auto found = folder->entries.find(name);
    if (found != folder->entries.end()) {
        VdirEntry& e = found->second;
        if (!e.ours) {
            vdir_counts.failed++;
            return "a file of that name is not this program's";
        }
        e.seen = true;
        if (e.hash == vdir_hash(ics_without_stamp(text))) {
            vdir_counts.unchanged++;
            return nullptr;
        }
    }
    HostFileResult file = host_create_swept_file(folder->fd, name.c_str());
    const char* problem = file.problem;
    if (!problem && !host_write(file.fd, text.data(), text.size()))
        problem = "the file could not be written whole";
    if (!problem) problem = host_commit_file(&file);
    host_discard_file(&file);
    if (problem)
        vdir_counts.failed++;
    else
        vdir_counts.written++;
    return problem;
}

const char* vdir_remove_next(VdirFolder* folder, const char** problem) {
    *problem = nullptr;
    for (auto it = folder->entries.begin(); it != folder->entries.end(); ++it) {
        VdirEntry& e = it->second;
        if (!e.ours || e.seen) continue;
        e.seen = true; // handed on once
        *problem = host_remove_file(folder->fd, it->first.c_str(), e.look);
        if (*problem)
            vdir_counts.failed++;
        else
            vdir_counts.removed++;
        return it->first.c_str();
    }
    return nullptr;
}
