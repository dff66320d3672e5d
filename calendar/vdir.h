// An export as a vdir: one folder per calendar, one UID.ics per event (a
// calendar with that one event), each written all at once.  A re-export
// leaves an unchanged event's file as it is, replaces a changed one and
// removes the files of events that are gone, and never touches a file it
// did not write.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include "platform/host/hostio.h"

// What a file of the folder holds, as found before the export.
struct VdirEntry {
    bool ours;     // a file of this program's: UID.ics with that UID
    uint64_t hash; // of its text without DTSTAMP (ours only)
    HostFileLook look;
    bool seen; // an event of the export has this name
};

struct VdirCounts {
    unsigned long written, unchanged, removed, failed;
};
extern VdirCounts vdir_counts;

struct VdirFolder {
    int fd = -1;
    std::unordered_map<std::string, VdirEntry> entries;
    VdirFolder() = default;
    VdirFolder(const VdirFolder&) = delete;
    VdirFolder& operator=(const VdirFolder&) = delete;
    ~VdirFolder();
};

// The folder name in parent (a handle of host_open_folder), made where
// it is absent, and what it holds: null, or the reason it cannot be used.
const char* vdir_open(VdirFolder* folder, int parent, const char* name);
// The event uid with text (a whole calendar): its file left as it is when
// only its DTSTAMP differs, else written.  Null, or why it was not.
const char* vdir_event(VdirFolder* folder, const std::string& uid, const std::string& text);
// The file name of an event gone, or null when there are no more: the
// events of this program's that no vdir_event named, each removed.  *problem
// gets the reason one stays (or null).
const char* vdir_remove_next(VdirFolder* folder, const char** problem);

// FNV-1a, 64 bits.
uint64_t vdir_hash(const std::string& text);
// Whether uid is one this program makes ("...@zol-calendar").
bool vdir_our_uid(const std::string& uid);
