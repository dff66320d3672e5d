// Work in a folder with the rights of its owner.  When the process runs as
// root and the folder it works in belongs to another user, the effective
// user, group and supplementary groups become that user's while it works
// there: the host then refuses what that user could not do, and new files
// belong to that user.  The real and saved user ids stay root's, so the
// user can neither signal nor trace the process, and root's ids come back
// when the work in the folder ends.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>
#include "internal.h"
#include "platform/host/host.h"

static bool process_root; // the effective user at start is root
static bool switch_off;   // tests only: testing/owner_switch.cpp
static bool switched;     // the ids are a folder owner's now
static uid_t owner_uid;   // ... that owner
static gid_t own_gid;     // the effective group at start
static std::vector<gid_t> own_groups;
static mode_t process_umask = 022;

mode_t dos_umask() {
    return process_umask;
}

bool dos_as_root() {
    return process_root;
}

void dos_owner_init() {
    dos_end_folder();
    // The process's own ids: queries that cannot fail.
    process_root = ::geteuid() == 0;
    own_gid = ::getegid();
    own_groups.assign(4096, 0);
    int n = host->getgroups(int(own_groups.size()), own_groups.data());
    own_groups.resize(n > 0 ? size_t(n) : 0);
    mode_t mask = host->umask(022);
    host->umask(mask);
    process_umask = mask <= 0777 ? mask : 022;
}

void dos_owner_switch_off(bool off) {
    switch_off = off;
}

static void back_to_own_ids() {
    host->setresuid(uid_t(-1), 0, uid_t(-1));
    host->setresgid(gid_t(-1), own_gid, gid_t(-1));
    host->setgroups(own_groups.size(), own_groups.data());
}

enum : gid_t {
    FIRST_ORDINARY_GID = 1000, // below: root's group and the system's groups
    OVERFLOW_GID = 65534,      // nogroup where no group of that name exists
};

// The group of an owner without an account: the folder's, unless that is
// root's or a system group, which a folder's owner could otherwise lend to
// the program (a folder of uid 2903 with group 0): then nogroup.
static gid_t folder_group(gid_t folder_gid) {
    if (folder_gid >= FIRST_ORDINARY_GID) return folder_gid;
    gid_t gid;
    return host->group_id("nogroup", &gid) == 0 ? gid : OVERFLOW_GID;
}

// The ids of the owner of a folder: the passwd entry's group and group
// list, or for an owner without an entry the folder's group alone (see
// folder_group) and no others.
static bool take_ids(uid_t uid, gid_t folder_gid) {
    gid_t gid;
    std::vector<gid_t> groups(4096);
    int count = int(groups.size());
    if (host->user_groups(uid, &gid, groups.data(), &count) != 0) {
        if (errno != ENOENT) return false;
        gid = folder_group(folder_gid);
        count = 0;
    }
    if (host->setgroups(size_t(count), groups.data()) != 0 ||
        host->setresgid(gid_t(-1), gid, gid_t(-1)) != 0 ||
        host->setresuid(uid_t(-1), uid, uid_t(-1)) != 0) {
        back_to_own_ids();
        return false;
    }
    return true;
}

DosError dos_begin_folder(const char* path) {
    dos_end_folder();
    if (dos_on_image(path)) return DOS_FILE_NOT_FOUND; // read-only: nothing to guard
    bool outside;
    struct stat st;
    DosError rc = dos_hold_folder(path, &outside, &st);
    if (rc == DOS_INVALID_DRIVE) return rc;
    if (rc != DOS_OK && (outside || rc == DOS_ACCESS_DENIED)) {
        dos_drop_folder();
        return outside ? dos_refuse(DOS_PATH_NOT_FOUND, DOS_REASON_OUTSIDE) : DOS_ACCESS_DENIED;
    }
    if (rc != DOS_OK) return DOS_FILE_NOT_FOUND; // held as missing
    if (!process_root || switch_off || st.st_uid == 0) return DOS_OK;
    if (!take_ids(st.st_uid, st.st_gid)) {
        dos_drop_folder();
        return DOS_ACCESS_DENIED;
    }
    switched = true;
    owner_uid = st.st_uid;
    return DOS_OK;
}

DosError dos_begin_host_owner(int folder) {
    dos_end_folder();
    struct stat st;
    if (host->fstat(folder, &st) != 0) return DOS_ACCESS_DENIED;
    if (!process_root || switch_off || st.st_uid == 0) return DOS_OK;
    if (!take_ids(st.st_uid, st.st_gid)) return DOS_ACCESS_DENIED;
    switched = true;
    owner_uid = st.st_uid;
    return DOS_OK;
}

void dos_end_folder() {
    dos_drop_folder();
    if (!switched) return;
    back_to_own_ids();
    switched = false;
}

DosError dos_owner_take(const struct stat& folder, bool* taken) {
    *taken = false;
    if (!process_root || switch_off || switched || folder.st_uid == 0) return DOS_OK;
    if (!take_ids(folder.st_uid, folder.st_gid)) return DOS_ACCESS_DENIED;
    *taken = true;
    return DOS_OK;
}

void dos_owner_give_back() {
    back_to_own_ids();
}

bool dos_root_regain() {
    return switched && host->setresuid(uid_t(-1), 0, uid_t(-1)) == 0;
}

void dos_root_drop() {
    // From root back to the owner: root may always take an id.  Should the
    // host refuse, the work must not go on with root's rights.
    if (host->setresuid(uid_t(-1), owner_uid, uid_t(-1)) != 0) std::abort();
}
