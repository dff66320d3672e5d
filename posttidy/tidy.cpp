#include "posttidy/tidy.h"
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>
#include "console/binary.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "site/formats.h"

MessageList message_list;
bool tidy_dry_run;
long tidy_min_age;
struct timespec tidy_run_start;
unsigned long messages_deleted, messages_kept, messages_too_new;
unsigned long messages_failed, messages_not_examined;

// With --min-age, every mailbox read, as it was just before it was read;
// a mailbox that changes afterwards may have records for messages about to
// go, so the folder's deletions stop.
struct WatchedMailbox {
    std::string name;
    DosFileStamp stamp; // zeros where it could not be read
};
static std::vector<WatchedMailbox> watched;
static std::chrono::steady_clock::time_point last_look;
static bool looked;

enum : long { LOOK_INTERVAL_MS = 1000 }; // while deleting, the mailboxes at least this often

static bool same_stamp(const DosFileStamp& a, const DosFileStamp& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.changed.tv_sec == b.changed.tv_sec && a.changed.tv_nsec == b.changed.tv_nsec;
}

// Before the first deletion, then at least once a second: false, with the
// error line out, when a mailbox changed after it was read.
static bool mailboxes_unchanged() {
    auto now = std::chrono::steady_clock::now();
    if (looked && now - last_look < std::chrono::milliseconds(LOOK_INTERVAL_MS)) return true;
    looked = true;
    last_look = now;
    for (const WatchedMailbox& m : watched) {
        DosFileStamp now_stamp{};
        if (dos_file_stamp(m.name.c_str(), &now_stamp) != DOS_OK) now_stamp = DosFileStamp{};
        if (!same_stamp(m.stamp, now_stamp)) {
            report_error(m.name.c_str(), nullptr,
                         "  ERROR: mailbox %s changed, no further message deleted\a\n",
                         error_name(m.name.c_str()));
            return false;
        }
    }
    return true;
}

// Changed (its change or modification time) after the run's start less
// --min-age, or not to be told: kept.
static bool too_new(const char* name) {
    DosFileStamp stamp;
    if (dos_file_stamp(name, &stamp) != DOS_OK) return true;
    struct timespec cutoff = tidy_run_start;
    cutoff.tv_sec -= tidy_min_age;
    return stamp.changed.tv_sec > cutoff.tv_sec ||
           (stamp.changed.tv_sec == cutoff.tv_sec && stamp.changed.tv_nsec > cutoff.tv_nsec);
}

// Whether the file holds a byte past the largest mailbox (a hole counts):
// 1, 0, or -1 when that cannot be read.  The handle is left after the
// header; *rc says why it could not be read.
static int past_the_bound(uint16_t handle, DosError* rc) {
    uint32_t position;
    uint8_t byte;
    unsigned done = 0;
    *rc = dos_seek(handle, int32_t(MAILBOX_MAX_SIZE), DOS_SEEK_SET, &position);
    if (*rc == DOS_OK) *rc = dos_read(handle, &byte, 1, &done);
    if (*rc == DOS_OK) *rc = dos_seek(handle, MAILBOX_HEADER_SIZE, DOS_SEEK_SET, &position);
    if (*rc != DOS_OK) return -1;
    return done != 0;
}

// A mailbox not read in full keeps every message of its folder: its error
// line says so, so that standard error and the log hold one line for the
// failure, with its file, its reason and what it means for the folder.
static void mailbox_error(const char* name, const char* reason, ErrorFormat<ErrorName> format) {
    ErrorParts parts{.file = name, .reason = reason};
    parts.consequence = "no message deleted in this folder";
    report_error(parts, format, error_name(name));
}

void read_mailbox(const char* name) {
    screen_printf("Scanning mailbox %s\n", name);
    if (tidy_min_age > 0) {
        // Taken before the reading: a change while it is read shows too.
        watched.push_back({name, DosFileStamp{}});
        if (dos_file_stamp(name, &watched.back().stamp) != DOS_OK)
            watched.back().stamp = DosFileStamp{};
    }
    uint16_t handle;
    DosError rc = dos_open(name, DOS_READ, &handle);
    if (rc != DOS_OK) {
        mailbox_error(name, error_reason(rc), "  ERROR: cannot open file %s\a\n");
        message_list.incomplete = true;
        return;
    }
    uint8_t header[MAILBOX_HEADER_SIZE];
    if (!read_exact(handle, header, sizeof header)) {
        mailbox_error(name, exact_failure_reason(), "  ERROR: cannot read header of file %s\a\n");
        message_list.incomplete = true;
        (void)dos_close(handle); // only read: nothing to lose
        return;
    }
    // Records read from a file larger than any mailbox would not be all
    // that it claims to hold.
    int past = past_the_bound(handle, &rc);
    if (past != 0) {
        if (past > 0)
            mailbox_error(name, nullptr, "  ERROR: file %s is not a mailbox\a\n");
        else
            mailbox_error(name, error_reason(rc), "  ERROR: cannot read record in file %s\a\n");
        message_list.incomplete = true;
        (void)dos_close(handle); // only read: nothing to lose
        return;
    }
    unsigned entry_count = get16(header + MAILBOX_COUNT_AT);
    for (unsigned i = 0; i < entry_count; i++) {
        uint8_t record[MAILBOX_RECORD_SIZE];
        if (!read_exact(handle, record, sizeof record)) {
            mailbox_error(name, exact_failure_reason(),
                          "  ERROR: cannot read record in file %s\a\n");
            message_list.incomplete = true;
            break;
        }
        if (record[MAILBOX_STATUS_AT] & MAILBOX_STATUS_UNUSED) continue;
        if (message_list.count == MESSAGE_LIST_MAX) fatal_exit("Maximum # messages exceeded\a\n");
        message_list.number[message_list.count++] = int32_t(get32(record + MAILBOX_NUMBER_AT));
    }
    (void)dos_close(handle); // only read: nothing to lose
}

// The number written from the third character of a message file's name on,
// up to the first non-digit; -1 when no digit follows EM (EMAIL.ZOL, the old
// mailbox's name, is not a message file).
static int32_t message_number(const char* name) {
    const char* p = name + 2;
    if (*p < '0' || *p > '9') return -1;
    int32_t n = 0;
    for (; *p >= '0' && *p <= '9'; p++) n = n * 10 + (*p - '0');
    return n;
}

// A linear search of message_list for an equal number.
static bool listed(int32_t n) {
    const int32_t* begin = message_list.number;
    const int32_t* end = begin + message_list.count;
    return std::find(begin, end, n) != end;
}

void tidy_folder_begin() {
    watched.clear();
    looked = false;
}

bool check_message_file(const FindBlock* found) {
    const char* name = found->name;
    int32_t n = message_number(name);
    if (n < 0) return true;
    if (listed(n)) {
        messages_kept++;
        return true;
    }
    if (tidy_min_age > 0 && too_new(name)) {
        messages_too_new++;
        if (tidy_dry_run) screen_printf("Would keep message %ld (%s): too new\n", n, name);
        return true;
    }
    if (tidy_dry_run) {
        // What the deletion would refuse, with the real run's error line: a
        // read-only file (a lock held by another process can only be learnt
        // by trying).
        DosError refused = dos_entry_read_only(found);
        if (refused != DOS_OK) {
            report_error(name, error_reason(refused), "  ERROR: cannot delete file %s\a\n",
                         error_name(name));
            messages_failed++;
            return true;
        }
        screen_printf("Would delete message %ld (%s)\n", n, name);
        messages_deleted++;
        return true;
    }
    if (tidy_min_age > 0 && !mailboxes_unchanged()) return false;
    // The screen says it before the deletion; the transcript and the log
    // only once it is done, and a failed one is its error line alone.
    log_note_printf(" (%s)", name);
    screen_printf("Deleting message %ld", n);
    DosError rc = dos_delete_entry(found);
    char done[40];
    buffer_printf(done, "Deleted message %ld", n);
    transcript_line(rc == DOS_OK ? done : "");
    new_line();
    if (rc != DOS_OK) {
        report_error(name, error_reason(rc), "  ERROR: cannot delete file %s\a\n",
                     error_name(name));
        messages_failed++;
    } else {
        messages_deleted++;
    }
    return true;
}

// A search that failed: the files it did not list are unknown.  True when
// there was one (and the error line is out).
static bool search_failed(const char* consequence) {
    DosError error = DosError(find_file_error());
    if (error == DOS_OK) return false;
    if (error == DOS_NAME_CLASH)
        report_error(nullptr, nullptr, "  ERROR: %s are one DOS name%s\a\n", dos_clash_names(),
                     consequence);
    else
        report_error(nullptr, error_reason(error), "  ERROR: cannot read the directory (%s)%s\a\n",
                     folder_problem(error), consequence);
    return true;
}

// The message files that the search still lists (block's, and on).
static void count_not_examined(FindBlock* block, bool found) {
    for (; found; found = find_file(block, ""))
        if (message_number(block->name) >= 0) messages_not_examined++;
}

static void tidy_in_folder() {
    FindBlock block;
    tidy_folder_begin();
    // Hidden and system mailboxes too: a mailbox not read would leave its
    // messages unprotected.
    for (int found = find_any_file(&block, "EM??????.MBX"); found;
         found = find_any_file(&block, ""))
        read_mailbox(block.name);
    new_line();
    if (search_failed(", no message deleted")) return;
    if (message_list.incomplete) {
        // The screen's summing up of the mailboxes' error lines, which
        // told it already: no error line of its own, nor a line of the
        // transcript and the log.
        screen_printf("  ERROR: mailbox not read in full, no message deleted\a");
        transcript_line("");
        new_line();
        count_not_examined(&block, find_file(&block, "EM??????.ZOL"));
        return;
    }
    for (bool found = find_file(&block, "EM??????.ZOL"); found; found = find_file(&block, ""))
        if (!check_message_file(&block)) {
            count_not_examined(&block, true);
            return;
        }
    // A clash is reported by the first search, before anything is deleted.
    search_failed(find_file_error() == DOS_NAME_CLASH ? ", no message deleted" : "");
}

// The work is done in the current directory with its owner's rights.
void tidy_mail_directory() {
    DosError rc = dos_begin_folder(".");
    if (rc == DOS_ACCESS_DENIED) {
        report_error(nullptr, error_reason(rc),
                     "  ERROR: cannot take the rights of the directory's owner\a\n");
        return;
    }
    tidy_in_folder();
    dos_end_folder();
}
