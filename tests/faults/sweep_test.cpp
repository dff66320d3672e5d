// Fault sweeps of whole program runs.  Each program (and choice) runs once
// on its fixture to count its host calls of each kind (the build lists the
// counts, and the cases are made from them: a kind never called has none);
// then, for every kind it calls and every k up to that count, once more
// with the k-th call of that kind failing.  Each run is a forked child on a
// fresh copy of the fixture (the programs end through exit and keep static
// state).  After each run:
//   - every name is in its old state or in the state the uninterrupted run
//     left it in, nothing between;
//   - no hidden (temporary) file is left;
//   - the run reported the failure (exit code 3 for an error line, or 1),
//     or else the failure did not matter: the files and the output are
//     those of the uninterrupted run, byte for byte;
//   - the run left no more descriptors open at its end than the run
//     without faults (which holds only the drives and the working
//     directory), once the DOS handles a fatal end leaves are closed:
//     whatever a failure cuts short gives back what it opened.
// The runs are the programs' own entries in plain mode, answered by
// options; one runs its two folders side by side (--jobs=2), where the
// calls of the run itself are counted and failed (a worker, forked with
// the fault set, fails its own k-th call of the kind too).
// A failing case names the program, the call kind and k.
#include <gtest/gtest.h>
#include "descriptors.h"
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "calmove/convert.h"
#include "console/console.h"
#include "install/main_flow.h"
#include "install/packaging.h"
#include "platform/dos/dos.h"
#include "platform/dos/testing/fault.h"
#include "platform/platform.h"
#include "posttidy/tidy.h"
#include "tests/calmove/calmove_fixture.h"

// The programs' entries, built into this test under these names.
int zol_posttidy_main(int argc, char** argv);
int zol_calmove_main(int argc, char** argv);
int zol_install_main(int argc, char** argv);
int zol_calendar_main(int argc, char** argv);

#define LOG_BESIDE_ROOT "@ROOT@.log"

namespace {

// A folder tree: relative path -> contents ("/" for a folder).
using Tree = std::map<std::string, std::string>;

std::string slurp(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return "<unreadable>";
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    ::close(fd);
    return out;
}

void read_tree(const std::string& root, const std::string& rel, Tree* tree) {
    DIR* d = ::opendir((root + "/" + rel).c_str());
    if (!d) return;
    while (struct dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string path = rel.empty() ? name : rel + "/" + name;
        struct stat st;
        if (::lstat((root + "/" + path).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            (*tree)[path] = "/";
            read_tree(root, path, tree);
        } else {
            // The permissions belong to the state too.
            (*tree)[path] =
                slurp(root + "/" + path) + "\nmode " + std::to_string(st.st_mode & 07777);
        }
    }
    ::closedir(d);
}

Tree read_tree(const std::string& root) {
    Tree tree;
    read_tree(root, "", &tree);
    return tree;
}

void put(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
    ::close(fd);
}

std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// --- the programs and their fixtures -----------------------------------

struct Record {
    int32_t number;
    uint8_t status;
};

std::string mailbox(const std::vector<Record>& records) {
    std::string bytes(MAILBOX_HEADER_SIZE, '\0');
    bytes[MAILBOX_COUNT_AT] = char(records.size());
    for (const Record& r : records) {
        std::string rec(MAILBOX_RECORD_SIZE, '\0');
        for (int i = 0; i < 4; i++)
            rec[MAILBOX_NUMBER_AT + i] = char(uint32_t(r.number) >> (8 * i));
        rec[MAILBOX_STATUS_AT] = char(r.status);
        bytes += rec;
    }
    return bytes;
}

void posttidy_setup(const std::string& root) {
    put(root + "/c/EMMAIL.MBX", mailbox({{1, 0}, {2, 0}, {4, MAILBOX_STATUS_UNUSED}}));
    put(root + "/c/EM000002.MBX", mailbox({{3, 0}}));
    for (int n = 1; n <= 5; n++) put(root + "/c/EM00000" + std::to_string(n) + ".ZOL", "message");
    put(root + "/c/EMAIL.ZOL", "old mailbox");
}

// Two folders for a run side by side (--jobs=2), each with its mailbox
// and orphans.
void posttidy_jobs_setup(const std::string& root) {
    for (const char* folder : {"/c/A", "/c/B"}) {
        put(root + folder + "/EMMAIL.MBX", mailbox({{1, 0}}));
        for (int n = 1; n <= 3; n++)
            put(root + folder + "/EM00000" + std::to_string(n) + ".ZOL", "message");
    }
}

// A year file of one appointment at a fixed time of last write (the
// export's DTSTAMP), and an older export that the run replaces.
void calendar_setup(const std::string& root) {
    Bytes y = year_header(1990);
    set_record_count(y, 3);
    set_day_index(y, 0, 1);
    put_day_record(y, 1, day_of(1990, 1, 1), 2, {108});
    put_appointment(y, 2, day_of(1990, 1, 1), 9, 0, false, 3, "New year");
    put_appointment(y, 3, day_of(1990, 1, 1), 10, 0, true, 0, "Marked");
    put(root + "/c/AP1990.ZOL", text(y));
    const struct timespec times[2] = {{1577836800, 0}, {1577836800, 0}};
    if (::utimensat(AT_FDCWD, (root + "/c/AP1990.ZOL").c_str(), times, 0) != 0) std::abort();
    put(root + "/c/cal.ics", "an older export");
}

// The same year file, and a vdir with a file of a user's own and the file
// of an event of the program's that is gone.
void calendar_vdir_setup(const std::string& root) {
    calendar_setup(root);
    std::filesystem::create_directories(root + "/c/out/c");
    put(root + "/c/out/c/phone.ics", "BEGIN:VCALENDAR\r\nUID:phone\r\nEND:VCALENDAR\r\n");
    const std::string gone = "19891231T090000-0000000000000000-1@zol-calendar";
    put(root + "/c/out/c/" + gone + ".ics",
        "BEGIN:VCALENDAR\r\nUID:" + gone + "\r\nEND:VCALENDAR\r\n");
}

void calmove_setup(const std::string& root) {
    put(root + "/c/AP031990.ZOL",
        text(month_file({{old_day_of(1990, 3, 1), day_block({"9:00 March", "10:30 Board"})},
                         {old_day_of(1990, 3, 2), day_block({"@8:00 am Early"})}})));
    put(root + "/c/AP041991.ZOL",
        text(month_file({{old_day_of(1991, 4, 9), day_block({"12:00 Lunch"})}})));
    // A year file of an earlier conversion: 1 January, 9:00 New year.
    Bytes y = year_header(1990);
    set_record_count(y, 2);
    set_day_index(y, 0, 1);
    put_day_record(y, 1, day_of(1990, 1, 1), 2, {108});
    put_appointment(y, 2, day_of(1990, 1, 1), 9, 0, false, 0, "New year");
    put(root + "/c/AP1990.ZOL", text(y));
}

// The distribution in a/ (placeholders for the copy list's files), an
// installation of version 4.20 in c/ZOL with an old-format user base of
// two users, whose folders hold an old mailbox, an old configuration and
// old modules.
std::string signature(char major, char minor) {
    return std::string("\xeb\x0e\x90ZOL", 6) + major + minor + std::string(8, '\0');
}

std::string user_record(const char* name, const char* directory) {
    std::string r(128, '\0');
    std::memcpy(&r[0], name, std::strlen(name));
    std::memcpy(&r[16], directory, std::strlen(directory));
    return r;
}

void install_setup(const std::string& root) {
    const std::string a = root + "/a", z = root + "/c/ZOL";
    put(a + "/INSTALL.EXE", "installer");
    for (const CopyRow& row : copy_list)
        for (unsigned i = 0; i < row.count; i++) {
            if (row.operation == COPY_RESIDENT) {
                for (char answer : std::string(NETWORK_ANSWERS)) {
                    char source[DOS_NAME_SIZE];
                    resident_source_name(source, row.names[i], unsigned(answer - '0'));
                    put(a + "/" + source, std::string("resident ") + source);
                }
            } else {
                put(a + "/" + row.names[i], std::string("file ") + row.names[i]);
            }
        }
    std::string cf5 = signature('4', '\x91');
    for (int i = 16; i < 7680; i++) cf5 += char(i % 7 + 1);
    put(a + "/ZOLDEF.CF5", cf5);
    put(a + "/ZOL.COM", signature('4', '\x91') + "new program");
    put(a + "/ZOL.USR", std::string("\x19\x80", 2) + std::string(30, '\0'));

    put(z + "/ZOL.COM", signature('4', 'K') + "old program");
    put(z + "/ZOL.MAC", "macros of this site");
    put(z + "/ZOL.USR", std::string("\xd5\x5d\x02\0\x07\0\x09\0", 8) + std::string(8, '\x11') +
                            user_record("MARY", "C:\\U\\MARY\\") +
                            user_record("BOB", "C:\\U\\BOB\\"));
    put(z + "/OLD.BIN", "module");
    for (const char* user : {"MARY", "BOB"}) {
        std::string u = root + "/c/U/" + user;
        put(u + "/EMAIL.ZOL", std::string("mailbox of ") + user);
        std::string cfg = signature('4', 'K');
        for (int i = 16; i < 201; i++) cfg += char('a' + i % 26);
        put(u + "/ZOL.CFG", cfg);
        put(u + "/A.BIN", "module a");
        put(u + "/B.BIN", "module b");
    }
    put(root + "/c/U/BOB/ZOL.CF5", "converted before");
}

struct Program {
    const char* name;
    void (*setup)(const std::string& root);
    int (*entry)(int argc, char** argv);
    std::vector<const char*> args; // in plain mode, the answers from options
    const char* cwd;               // below root
    bool drive_a;
    // A folder that a run side by side does itself (its fork failed) stays
    // its current folder, held, as in a run one folder at a time; the run
    // without faults does none itself.
    long own_folder = 0;
    // Kinds not swept: how often the run makes them depends on when its
    // workers end (the reads of its event pipe, the waits).
    std::vector<FaultOp> timed = {};
    bool is_timed(FaultOp op) const {
        return std::find(timed.begin(), timed.end(), op) != timed.end();
    }
};

const Program programs[] = {
    {"posttidy", posttidy_setup, zol_posttidy_main, {"--plain", "--yes"}, "c", false},
    // The log's calls too: the log beside the fixture, made anew each run.
    {"posttidy_log",
     posttidy_setup,
     zol_posttidy_main,
     {"--plain", "--yes", "--log=" LOG_BESIDE_ROOT},
     "c",
     false},
    // Side by side: the forks, the blocks and their pipes fail too (a fork
    // that fails does its folder in the run itself).
    {"posttidy_jobs",
     posttidy_jobs_setup,
     zol_posttidy_main,
     {"--plain", "--yes", "--jobs=2", "A", "B"},
     "c",
     false,
     1,
     {FAULT_READ, FAULT_WAITPID}},
    {"calmove", calmove_setup, zol_calmove_main, {"--plain", "--yes"}, "c", false},
    {"calendar", calendar_setup, zol_calendar_main, {"--ics=cal.ics"}, "c", false},
    {"calendar_vdir", calendar_vdir_setup, zol_calendar_main, {"--vdir=out"}, "c", false},
    {"install_choice_1",
     install_setup,
     zol_install_main,
     {"--plain", "--yes", "--dir=C:\\ZOL", "--upgrade", "--network=none", "--readme=skip",
      "--print=skip"},
     "a",
     true},
    {"install_choice_2",
     install_setup,
     zol_install_main,
     {"--plain", "--yes", "--dir=C:\\ZOL", "--remove-old"},
     "a",
     true},
};

// --- one run -----------------------------------------------------------

// An argument's LOG_BESIDE_ROOT stands for ROOT.log, beside the tree compared.
std::string argument(const char* given, const std::string& root) {
    std::string a = given;
    size_t at = a.find(LOG_BESIDE_ROOT);
    if (at != std::string::npos) a.replace(at, std::strlen(LOG_BESIDE_ROOT), root + ".log");
    return a;
}

struct Outcome {
    bool exited;   // else killed by a signal
    int code;      // exit code, or the signal
    bool reported; // an error line (a bell) or exit code 1
    long calls[FAULT_OP_COUNT];
    bool fired;        // the armed fault came
    long fds_at_start; // descriptors open as the program's entry began
    long fds_at_end;   // ... and once its end steps were done
    long fds_unowned;  // ... and then with every DOS handle closed
};

int report_fd = -1;
long fds_at_start;
bool armed;
FaultOp armed_op;
long armed_k;

enum { REPORT_SIZE = FAULT_OP_COUNT + 5 };

// Runs as the child ends, after the program's own end steps (registered
// later, run earlier): the bells and the counts go to the parent.
void report_at_exit() {
    long data[REPORT_SIZE];
    data[0] = 0;
    for (int op = 0; op < FAULT_OP_COUNT; op++) data[op + 1] = fault_calls(FaultOp(op));
    data[FAULT_OP_COUNT + 1] = armed && fault_calls(armed_op) >= armed_k;
    data[FAULT_OP_COUNT + 2] = fds_at_start;
    data[FAULT_OP_COUNT + 3] = open_descriptors();
    // A fatal end leaves its DOS handles open, as DOS leaves them to the
    // program's end; what stays open beyond them no owner holds.
    fault_clear();
    dos_close_all();
    data[FAULT_OP_COUNT + 4] = open_descriptors();
    (void)!::write(report_fd, data, sizeof data);
}

// A fresh copy of the fixture at root, and the program run on it with the
// k-th call of op failing (k 0: no fault).
Outcome run_case(const Program& p, const std::string& root, FaultOp op, long k) {
    std::filesystem::remove_all(root);
    std::filesystem::remove(root + ".log");
    std::filesystem::create_directories(root + "/c");
    // The run's own folder for what runs side by side hold (TMPDIR): the
    // caller's may be none that only this user can write.
    std::filesystem::create_directories(root + ".tmp");
    ::chmod((root + ".tmp").c_str(), 0700);
    if (p.drive_a) std::filesystem::create_directories(root + "/a");
    p.setup(root);
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        report_fd = fds[1];
        for (char d = 'A'; d <= 'Z'; d++) ::unsetenv((std::string("DOSDRIVE_") + d).c_str());
        for (int i = 1; i <= 3; i++) ::unsetenv(("DOSDEVICE_LPT" + std::to_string(i)).c_str());
        ::setenv("DOSDRIVE_C", (root + "/c").c_str(), 1);
        ::setenv("TMPDIR", (root + ".tmp").c_str(), 1);
        if (p.drive_a) ::setenv("DOSDRIVE_A", (root + "/a").c_str(), 1);
        if (::chdir((root + "/" + p.cwd).c_str()) != 0) std::_Exit(99);
        // Plain mode: no input (an unexpected question is answered as by
        // ESC); the output, standard error with it, beside the tree.
        int null = ::open("/dev/null", O_RDWR);
        int out = ::open((root + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        if (null < 0 || out < 0) std::_Exit(99);
        ::dup2(null, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close(null);
        ::close(out);
        fault_clear();
        armed = k > 0;
        armed_op = op;
        armed_k = k;
        if (armed) fault_set(op, int(k - 1), op == FAULT_WRITE ? ENOSPC : EIO);
        std::atexit(report_at_exit);
        fds_at_start = open_descriptors();
        std::vector<std::string> args;
        for (const char* a : p.args) args.push_back(argument(a, root));
        std::vector<char*> argv = {const_cast<char*>(p.name)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::exit(p.entry(int(argv.size() - 1), argv.data()));
    }
    ::close(fds[1]);
    Outcome o{};
    long data[REPORT_SIZE] = {};
    size_t got = 0;
    ssize_t n;
    while (got < sizeof data &&
           (n = ::read(fds[0], reinterpret_cast<char*>(data) + got, sizeof data - got)) > 0)
        got += size_t(n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.exited = WIFEXITED(status);
    o.code = o.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    // 1: a fatal end or an abort; 3: an error line shown.
    o.reported = o.exited && o.code != 0;
    for (int i = 0; i < FAULT_OP_COUNT; i++) o.calls[i] = data[i + 1];
    o.fired = data[FAULT_OP_COUNT + 1] != 0;
    o.fds_at_start = data[FAULT_OP_COUNT + 2];
    o.fds_at_end = data[FAULT_OP_COUNT + 3];
    o.fds_unowned = data[FAULT_OP_COUNT + 4];
    return o;
}

std::string scratch_root(const char* name) {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/zol-sweep-" + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) std::abort();
    return buffer.data();
}

bool hidden(const std::string& path) {
    size_t slash = path.rfind('/');
    return path[slash == std::string::npos ? 0 : slash + 1] == '.';
}

std::string shown(const Tree& t, const std::string& name) {
    auto it = t.find(name);
    if (it == t.end()) return "(absent)";
    if (it->second == "/") return "(folder)";
    return std::to_string(it->second.size()) + " bytes";
}

// Each kind's values of k are dealt out to up to SHARDS tests, so that the
// kinds with thousands of calls spread over the cores too; a kind called
// fewer times has one test a call.
enum { SHARDS = 4 };

// The calls of each kind that a program's run without faults makes: the
// sweep's cases come from them.  The build writes them down once the test
// program is linked (--count-calls), before its tests are listed; a run
// without that list counts them itself.
using CallCounts = std::vector<long>; // by FaultOp

std::map<std::string, CallCounts> listed_calls;

const Program* program_named(const std::string& name) {
    for (const Program& p : programs)
        if (name == p.name) return &p;
    return nullptr;
}

int shards_of(long calls) {
    return calls < long(SHARDS) ? int(calls) : int(SHARDS);
}

// The run without faults, which every case compares with.
struct Reference {
    Outcome outcome;
    Tree old;      // the fixture
    Tree complete; // what the run leaves
    std::string output;
};

Reference reference_run(const Program& p, const std::string& root) {
    Reference r;
    r.outcome = run_case(p, root, FAULT_OPEN, 0);
    r.complete = read_tree(root);
    r.output = slurp(root + ".out");
    std::filesystem::remove_all(root);
    p.setup(root);
    r.old = read_tree(root);
    return r;
}

void remove_scratch(const std::string& root) {
    std::filesystem::remove_all(root);
    for (const char* beside : {".log", ".out"}) std::filesystem::remove(root + beside);
}

// The run without faults ends cleanly, gives back what it opened, changes
// the fixture, and calls the host as often as the list of cases says.
void fault_free(const Program& p) {
    std::string root = scratch_root(p.name);
    Reference r = reference_run(p, root);
    EXPECT_TRUE(r.outcome.exited && r.outcome.code == 0 && !r.outcome.reported)
        << p.name << ": the run without faults does not end cleanly (code " << r.outcome.code
        << ")\n"
        << r.output;
    // The DOS layer holds each drive's root and the working directory from
    // its start to the end of the process; nothing else may stay open.
    long held = (p.drive_a ? 2 : 1) + 1;
    EXPECT_LE(r.outcome.fds_at_end, r.outcome.fds_at_start + held)
        << p.name << ": the run without faults leaves descriptors open";
    EXPECT_NE(r.old, r.complete) << p.name << ": the fixture gives the run nothing to do";
    EXPECT_FALSE(r.output.empty()) << p.name << ": the run shows nothing to compare with";
    const CallCounts& listed = listed_calls[p.name];
    for (int op = 0; op < FAULT_OP_COUNT; op++)
        EXPECT_TRUE(p.is_timed(FaultOp(op)) || r.outcome.calls[op] == listed[size_t(op)])
            << p.name << ": " << fault_op_name(FaultOp(op))
            << " calls, against those the cases were made from";
    remove_scratch(root);
}

// The k-th calls of op, k = shard + 1, shard + 1 + shards, ..., each failed
// in a run of its own.
void sweep(const Program& p, FaultOp op, int shard, int shards) {
    std::string root = scratch_root(p.name);
    Reference r = reference_run(p, root);
    ASSERT_TRUE(r.outcome.exited && r.outcome.code == 0 && !r.outcome.reported)
        << p.name << ": the run without faults does not end cleanly (code " << r.outcome.code
        << ")";
    const Tree &old = r.old, &complete = r.complete;
    long n = r.outcome.calls[op];
    ASSERT_EQ(n, listed_calls[p.name][op])
        << p.name << ": " << fault_op_name(op) << " calls, against those the cases were made from";
    long cases = 0, unreported = 0;
    for (long k = shard + 1; k <= n; k += shards, cases++) {
        Outcome o = run_case(p, root, op, k);
        const Tree now = read_tree(root);
        std::string where = std::string(p.name) + ", " + fault_op_name(op) + " call " +
                            std::to_string(k) + " of " + std::to_string(n) + " failing: ";
        if (!o.exited) {
            ADD_FAILURE() << where << "ended by signal " << o.code;
            continue;
        }
        EXPECT_TRUE(o.fired) << where << "the fault never came (the run differs)";
        EXPECT_LE(o.fds_unowned, r.outcome.fds_at_end + p.own_folder)
            << where << o.fds_unowned - r.outcome.fds_at_end - p.own_folder
            << " descriptors more at the end than without the fault";
        std::set<std::string> names;
        for (const Tree* t : {&old, &complete, &now})
            for (const auto& [name, bytes] : *t) names.insert(name);
        bool same_as_complete = true;
        for (const std::string& name : names) {
            auto before = old.find(name), after = complete.find(name), got = now.find(name);
            bool in_old = got == now.end() ? before == old.end()
                                           : before != old.end() && before->second == got->second;
            bool in_complete = got == now.end()
                                   ? after == complete.end()
                                   : after != complete.end() && after->second == got->second;
            if (!in_complete) same_as_complete = false;
            if (hidden(name) && old.find(name) == old.end() && got != now.end()) {
                ADD_FAILURE() << where << "temporary file " << name << " left";
                continue;
            }
            EXPECT_TRUE(in_old || in_complete)
                << where << name << " is " << shown(now, name) << ", neither its old state ("
                << shown(old, name) << ") nor the complete one (" << shown(complete, name) << ")";
        }
        // A failure the run does not report must not have mattered: the
        // files and the output are the run's without faults.
        if (!o.reported) {
            unreported++;
            EXPECT_TRUE(same_as_complete)
                << where << "the outcome differs and nothing was reported";
            std::string output = slurp(root + ".out");
            EXPECT_EQ(output, r.output) << where << "the output differs and nothing was reported";
        }
    }
    std::printf(
        "sweep %s %s (k = %d mod %d): %ld of %ld cases, %ld unreported and without "
        "effect\n",
        p.name, fault_op_name(op), shard + 1, shards, cases, n, unreported);
    remove_scratch(root);
}

// Counts each program's host calls in a run without faults into the list
// of cases at path: one line a program, its name and one count a kind.
bool write_counts(const char* path) {
    FILE* f = std::fopen(path, "w");
    if (!f) return false;
    for (const Program& p : programs) {
        std::string root = scratch_root(p.name);
        Outcome o = run_case(p, root, FAULT_OPEN, 0);
        remove_scratch(root);
        std::fprintf(f, "%s", p.name);
        for (int op = 0; op < FAULT_OP_COUNT; op++) std::fprintf(f, " %ld", o.calls[op]);
        std::fprintf(f, "\n");
    }
    return std::fclose(f) == 0;
}

// The list the build wrote, when it is whole and of this table's kinds.
bool read_counts(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) return false;
    char name[64];
    while (std::fscanf(f, "%63s", name) == 1) {
        CallCounts counts(FAULT_OP_COUNT);
        for (long& c : counts)
            if (std::fscanf(f, "%ld", &c) != 1) c = -1;
        if (program_named(name) && counts.back() >= 0) listed_calls[name] = counts;
    }
    std::fclose(f);
    for (const Program& p : programs)
        if (!listed_calls.count(p.name)) return false;
    return true;
}

class SweepTest : public ::testing::Test {
  public:
    explicit SweepTest(std::function<void()> body) : body_(std::move(body)) {}
    void TestBody() override { body_(); }

  private:
    std::function<void()> body_;
};

template <typename Body>
void add_test(const std::string& name, Body body) {
    ::testing::RegisterTest("Sweep", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [body]() -> ::testing::Test* { return new SweepTest(body); });
}

// Per program: its run without faults, and for each kind it calls, its
// shards.
void register_cases() {
    for (const Program& p : programs) {
        add_test(std::string(p.name) + "_fault_free", [&p] { fault_free(p); });
        const CallCounts& calls = listed_calls[p.name];
        for (int op = 0; op < FAULT_OP_COUNT; op++) {
            int shards = p.is_timed(FaultOp(op)) ? 0 : shards_of(calls[size_t(op)]);
            for (int shard = 0; shard < shards; shard++)
                add_test(std::string(p.name) + "_" + fault_op_name(FaultOp(op)) + "_" +
                             std::to_string(shard + 1) + "of" + std::to_string(shards),
                         [&p, op, shard, shards] { sweep(p, FaultOp(op), shard, shards); });
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const char* option = "--count-calls=";
    if (argc == 2 && std::strncmp(argv[1], option, std::strlen(option)) == 0)
        return write_counts(argv[1] + std::strlen(option)) ? 0 : 1;
    ::testing::InitGoogleTest(&argc, argv);
    if (!read_counts(ZOL_SWEEP_CASES)) {
        listed_calls.clear();
        std::string path = scratch_root("counts") + "/counts";
        if (!write_counts(path.c_str()) || !read_counts(path.c_str())) return 1;
        remove_scratch(std::filesystem::path(path).parent_path());
    }
    register_cases();
    return RUN_ALL_TESTS();
}
