// iCalendar through libical: the calendar's own lines once, each event
// built, serialized and freed in turn.
#include "calendar/ics.h"
#include <fcntl.h>
#include <libical/ical.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

enum : size_t { ICS_WRITE_CHUNK = 1 << 16 };
static const char calendar_end[] = "END:VCALENDAR\r\n";

IcsFile::~IcsFile() {
    if (fd >= 0) close(fd);
    if (!temp.empty()) unlinkat(folder, temp.c_str(), 0);
    if (folder >= 0) close(folder);
}

static void fail(IcsFile* f, const char* problem) {
    if (!f->problem) f->problem = problem;
}

static void flush(IcsFile* f) {
    const char* p = f->buffer.data();
    size_t left = f->buffer.size();
    while (left > 0 && !f->problem) {
        ssize_t n = write(f->fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(f, n < 0 ? std::strerror(errno) : "the disk is full");
            break;
        }
        p += n;
        left -= size_t(n);
    }
    f->buffer.clear();
}

static void add(IcsFile* f, const char* text) {
    f->buffer += text;
    if (f->buffer.size() >= ICS_WRITE_CHUNK) flush(f);
}

// Splits name into its folder (opened, following the links the typed
// path has) and its last part.
static const char* open_folder(IcsFile* f, int folder, const char* name) {
    const char* slash = std::strrchr(name, '/');
    if (folder == AT_FDCWD) {
        std::string dir = slash ? std::string(name, size_t(slash - name + 1)) : ".";
        folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0) return std::strerror(errno);
        name = slash ? slash + 1 : name;
    } else {
        folder = fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (folder < 0) return std::strerror(errno);
    }
    f->folder = folder;
    f->name = name;
    if (f->name.empty() || f->name == "." || f->name == "..") return "not a file name";
    return nullptr;
}

const char* ics_begin(IcsFile* f, int folder, const char* name, const char* prodid) {
    if (const char* problem = open_folder(f, folder, name)) return problem;
    struct stat st;
    if (fstatat(f->folder, f->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return "it is a symbolic link";
        if (!S_ISREG(st.st_mode)) return "not an ordinary file";
        f->mode = st.st_mode & 07777;
        f->uid = st.st_uid;
        f->gid = st.st_gid;
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    // A temporary name of the program's own, made with O_EXCL: nothing
    // planted under it is followed or written.
    for (unsigned attempt = 0; f->fd < 0; attempt++) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", long(getpid()), attempt);
        std::string temp = "." + f->name + suffix;
        int fd = openat(f->folder, temp.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            f->fd = fd;
            f->temp = temp;
        } else if (errno != EEXIST || attempt > 100) {
            return std::strerror(errno);
        }
    }
    icalcomponent* calendar = icalcomponent_new(ICAL_VCALENDAR_COMPONENT);
    icalcomponent_add_property(calendar, icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar, icalproperty_new_prodid(prodid));
    char* text = icalcomponent_as_ical_string_r(calendar);
    icalcomponent_free(calendar);
    if (!text) return "libical could not write the calendar";
    // Its lines without the END, which comes after the events.
    char* end = std::strstr(text, calendar_end);
    if (end) *end = 0;
    add(f, text);
    std::free(text);
    return nullptr;
}

static icaltimetype floating_time(int year, unsigned month, unsigned day, unsigned minutes) {
    icaltimetype t = icaltime_null_time();
    t.year = year;
    t.month = int(month);
    t.day = int(day);
    t.hour = int(minutes / 60);
    t.minute = int(minutes % 60);
    t.second = 0;
    t.is_date = 0;
    return t;
}

void ics_event(IcsFile* f, const IcsEvent& e) {
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(e.uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                          e.stamp, 0, icaltimezone_get_utc_timezone())));
    icalcomponent_add_property(
        event, icalproperty_new_dtstart(floating_time(e.year, e.month, e.day, e.start)));
    if (e.end > e.start)
        icalcomponent_add_property(
            event, icalproperty_new_dtend(floating_time(e.year, e.month, e.day, e.end)));
    icalcomponent_add_property(event, icalproperty_new_summary(e.summary.c_str()));
    if (e.marked) {
        icalcomponent_add_property(event, icalproperty_new_categories("Marked"));
        icalproperty* marked = icalproperty_new_x("TRUE");
        icalproperty_set_x_name(marked, "X-ZOL-MARKED");
        icalcomponent_add_property(event, marked);
    }
    char* text = icalcomponent_as_ical_string_r(event);
    icalcomponent_free(event);
    if (!text) {
        fail(f, "libical could not write an event");
        return;
    }
    add(f, text);
    std::free(text);
}

const char* ics_commit(IcsFile* f) {
    add(f, calendar_end);
    flush(f);
    if (f->problem) return f->problem;
    // An existing target's mode and owner go to the new file (the owner
    // only where this process may give it).
    if (fchmod(f->fd, f->mode) != 0) return std::strerror(errno);
    if (f->uid != uid_t(-1) && geteuid() == 0 && fchown(f->fd, f->uid, f->gid) != 0)
        return std::strerror(errno);
    if (fsync(f->fd) != 0) return std::strerror(errno);
    int rc = close(f->fd);
    f->fd = -1;
    if (rc != 0) return std::strerror(errno);
    if (renameat(f->folder, f->temp.c_str(), f->folder, f->name.c_str()) != 0)
        return std::strerror(errno);
    f->temp.clear();
    (void)fsync(f->folder); // the rename is in place; its flush is a hint
    return nullptr;
}
