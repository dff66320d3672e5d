// Runs side by side (--jobs): a worker process for each folder's turn, its
// output held as the folder's block and written in the walk's order.
//
// The one rule: whatever a turn writes (standard output, standard error,
// the log, the system log) becomes a record of its block, in the order it
// was written, and the blocks are written one after the other in the walk's
// order, each once every block before it is written and its own worker has
// ended.  The run's own lines between the turns (the walk's headings) are
// records of the block of the turn that follows them; those after the last
// turn are written once every block is.  So each stream gets, byte for
// byte, what a run one folder at a time gives it.
//
// A block is an unnamed file the run makes before the worker, in a folder
// only the run's user can write (the worker may take a folder owner's
// rights); the worker appends its records through a buffer of its own and
// ends with one that holds what its turn added to the counters.  Memory
// stays one buffer a process, whatever the blocks hold; a block is read back
// through a buffer as well.
//
// The run waits in one place, a read of the event pipe: the workers write
// their ordered calls there, and the SIGCHLD handler a token when a worker
// has ended.  End signals are held off while the table of blocks changes or
// a block is written, so the end signal's handler (jobs_signal_end) always
// finds both whole: it ends the workers with the signal, waits for them and
// writes the blocks that are complete.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>
#include "platform/bios/plain.h"
#include "platform/dos/dos.h"
#include "platform/end.h"
#include "platform/platform.h"
#include "platform/run.h"

namespace {

// A record: its stream (or RECORD_COUNTS), its length in 4 bytes, its bytes.
enum : uint8_t { RECORD_COUNTS = 0 };
enum : size_t { RECORD_HEAD = 5, BUFFER_SIZE = 65536, SUMS_MAX = 32 };
// The folders started and not yet written, at most: one block file each.
enum : unsigned { WINDOW_EXTRA = 8 };
// The token of the event pipe that a worker has ended.
enum : uint32_t { TOKEN_ENDED = 0xFFFFFFFF };

struct Block {
    std::string folder; // the turn's folder, for a lost one
    int fd = -1;        // the block file
    pid_t pid = -1;     // its worker
    int answer_fd = -1; // where the worker waits for its answer
    bool ended = false; // the worker has ended (status holds how)
    int status = 0;
    bool called = false; // its ordered call is answered
    bool calling = false;
    std::string request;
};

enum Capture { CAPTURE_OFF, CAPTURE_RUN, CAPTURE_WORKER };

const char* program_name = "zol";
unsigned jobs_wanted = 1;
int private_folder = -1;
bool active;
Capture capture = CAPTURE_OFF;
std::vector<Block> blocks;
size_t first_unwritten; // blocks before it are written
unsigned running;
int events[2] = {-1, -1};
volatile sig_atomic_t token_sent;
struct sigaction child_action_before;

unsigned long* sums[SUMS_MAX];
unsigned sum_count;
unsigned long sums_at_start[SUMS_MAX]; // in a worker: at its fork
void (*lost_turn)(const char* folder, const char* reason);
std::string (*answer_call)(const std::string& request);

// The run's own records between two turns.
std::string held;
// In a worker: its block and the buffer before it.
int worker_block = -1;
int worker_answers = -1;
uint32_t worker_index;
char worker_buffer[BUFFER_SIZE];
size_t worker_used;

void put_head(char* at, uint8_t stream, uint32_t length) {
    at[0] = char(stream);
    std::memcpy(at + 1, &length, 4);
}

void write_all(int fd, const char* data, size_t length) {
    (void)host_write(fd, data, length); // a full disk loses the block's end: "not done"
}

void worker_flush() {
    if (worker_used) write_all(worker_block, worker_buffer, worker_used);
    worker_used = 0;
}

void worker_record(uint8_t stream, const char* data, size_t length) {
    if (worker_used + RECORD_HEAD + length > BUFFER_SIZE) worker_flush();
    if (RECORD_HEAD + length > BUFFER_SIZE) {
        char head[RECORD_HEAD];
        put_head(head, stream, uint32_t(length));
        write_all(worker_block, head, RECORD_HEAD);
        write_all(worker_block, data, length);
        return;
    }
    put_head(worker_buffer + worker_used, stream, uint32_t(length));
    std::memcpy(worker_buffer + worker_used + RECORD_HEAD, data, length);
    worker_used += RECORD_HEAD + length;
}

void held_record(uint8_t stream, const char* data, size_t length) {
    char head[RECORD_HEAD];
    put_head(head, stream, uint32_t(length));
    held.append(head, RECORD_HEAD);
    held.append(data, length);
}

void to_stdout(const char* data, size_t length) {
    run_output(STREAM_STDOUT, data, length);
}

void to_stderr(const char* data, size_t length) {
    run_output(STREAM_STDERR, data, length);
}

// What the transcript has finished goes where the output goes now, before
// that changes.
void settle_transcript() {
    transcript_hand_on_finished();
}

void set_capture(Capture to) {
    settle_transcript();
    capture = to;
    plain_device_output(to == CAPTURE_OFF ? nullptr : to_stdout);
    host_stderr_output(to == CAPTURE_OFF ? nullptr : to_stderr);
}

class HeldSignals {
  public:
    HeldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGCHLD}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &before_);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

  private:
    sigset_t before_;
};

void on_child(int) {
    if (token_sent) return;
    token_sent = 1;
    int err = errno;
    char token[8];
    uint32_t index = TOKEN_ENDED, length = 0;
    std::memcpy(token, &index, 4);
    std::memcpy(token + 4, &length, 4);
    (void)!write(events[1], token, sizeof token);
    errno = err;
}

// --- writing a block --------------------------------------------------------

// The records of data (whole ones; the rest is left for more).  A counts
// record adds the turn's counts.  Returns the bytes used.
size_t replay_records(const char* data, size_t length, bool* counted) {
    size_t at = 0;
    while (length - at >= RECORD_HEAD) {
        uint32_t n;
        std::memcpy(&n, data + at + 1, 4);
        if (length - at - RECORD_HEAD < n) break;
        uint8_t stream = uint8_t(data[at]);
        const char* bytes = data + at + RECORD_HEAD;
        if (stream == RECORD_COUNTS) {
            for (unsigned i = 0; i < sum_count && (i + 1) * sizeof(unsigned long) <= n; i++) {
                unsigned long added;
                std::memcpy(&added, bytes + i * sizeof added, sizeof added);
                *sums[i] += added;
            }
            *counted = true;
        } else if (stream >= STREAM_STDOUT && stream <= STREAM_SYSLOG) {
            run_output_direct(RunStream(stream), bytes, n);
        }
        at += RECORD_HEAD + n;
    }
    return at;
}

// A block file's records, read back through a buffer (async-signal-safe).
// A record longer than the buffer (never a line of this program's) is cut.
bool replay_file(int fd) {
    static char buffer[BUFFER_SIZE];
    bool counted = false;
    size_t have = 0;
    off_t offset = 0;
    for (;;) {
        ssize_t n = dos_host_pread(fd, buffer + have, sizeof buffer - have, offset);
        if (n <= 0) break;
        offset += n;
        have += size_t(n);
        size_t used = replay_records(buffer, have, &counted);
        if (used == 0 && have == sizeof buffer) {
            uint32_t length;
            std::memcpy(&length, buffer + 1, 4);
            uint8_t stream = uint8_t(buffer[0]);
            if (stream >= STREAM_STDOUT && stream < STREAM_SYSLOG)
                run_output_direct(RunStream(stream), buffer + RECORD_HEAD, have - RECORD_HEAD);
            offset += off_t(length) - off_t(have - RECORD_HEAD);
            have = 0;
            continue;
        }
        std::memmove(buffer, buffer + used, have - used);
        have -= used;
    }
    return counted;
}

void replay_held() {
    bool counted = false;
    (void)replay_records(held.data(), held.size(), &counted);
    held.clear();
}

// Why a worker's turn came to no end of its own, in words.
void worker_end_text(int status, char* out, size_t size) {
    if (status == DOS_WORKER_UNKNOWN) {
        std::snprintf(out, size, "its worker's end is not known");
    } else if (WIFSIGNALED(status)) {
        const char* name = strsignal(WTERMSIG(status));
        std::snprintf(out, size, "its worker ended by signal %d (%s)", WTERMSIG(status),
                      name ? name : "?");
    } else if (WIFEXITED(status)) {
        std::snprintf(out, size, "its worker ended with exit code %d", WEXITSTATUS(status));
    } else {
        std::snprintf(out, size, "its worker ended");
    }
}

void close_block(Block* b) {
    host_close(b->fd);
    b->fd = -1;
    host_close(b->answer_fd);
    b->answer_fd = -1;
}

// The blocks whose turn it is: every one before them written, their
// worker ended.
void write_ready() {
    while (first_unwritten < blocks.size() && blocks[first_unwritten].ended) {
        Block* b = &blocks[first_unwritten];
        bool whole;
        {
            HeldSignals held_off;
            whole = replay_file(b->fd);
            close_block(b);
        }
        if (!whole && lost_turn) {
            char reason[128];
            worker_end_text(b->status, reason, sizeof reason);
            set_capture(CAPTURE_OFF);
            lost_turn(b->folder.c_str(), reason);
            set_capture(CAPTURE_RUN);
        }
        HeldSignals held_off;
        b->folder = std::string();
        first_unwritten++;
    }
}

// --- the event pipe ---------------------------------------------------------

void reap() {
    HeldSignals held_off;
    for (size_t i = first_unwritten; i < blocks.size(); i++) {
        Block* b = &blocks[i];
        if (b->ended || b->pid < 0) continue;
        if (!dos_worker_ended(b->pid, false, &b->status)) continue;
        b->ended = true;
        running--;
        host_close(b->answer_fd);
        b->answer_fd = -1;
    }
}

// The ordered calls that may be answered: every turn before theirs has
// made its call or ended.
void answer_calls() {
    for (size_t i = first_unwritten; i < blocks.size(); i++) {
        Block* b = &blocks[i];
        if (b->calling && !b->ended) {
            std::string answer = answer_call ? answer_call(b->request) : std::string();
            uint32_t length = uint32_t(answer.size());
            std::string message(reinterpret_cast<const char*>(&length), 4);
            message += answer;
            write_all(b->answer_fd, message.data(), message.size());
            b->calling = false;
            b->called = true;
        } else if (!b->ended && !b->called) {
            return;
        }
    }
}

bool read_whole(int fd, char* data, size_t length) {
    while (length > 0) {
        ssize_t n = dos_host_read(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// One event: a worker that ended, or an ordered call.
void next_event() {
    char head[8];
    if (!read_whole(events[0], head, sizeof head)) {
        // The pipe cannot fail while the run holds both ends; should it, the
        // workers are waited for one by one.
        for (size_t i = first_unwritten; i < blocks.size(); i++)
            if (!blocks[i].ended && blocks[i].pid >= 0) {
                blocks[i].ended = dos_worker_ended(blocks[i].pid, true, &blocks[i].status);
                if (blocks[i].ended) running--;
            }
        return;
    }
    uint32_t index, length;
    std::memcpy(&index, head, 4);
    std::memcpy(&length, head + 4, 4);
    if (index == TOKEN_ENDED) {
        token_sent = 0;
        reap();
        return;
    }
    std::string request(length, '\0');
    if (!read_whole(events[0], request.data(), length)) return;
    if (index < blocks.size()) {
        blocks[index].request = request;
        blocks[index].calling = true;
    }
}

// Writes what may be written and answers what may be answered, until
// done() holds.
void pump(bool (*done)()) {
    for (;;) {
        reap();
        answer_calls();
        write_ready();
        if (done()) return;
        next_event();
    }
}

bool slot_free() {
    return running < jobs_wanted && blocks.size() - first_unwritten < jobs_wanted + WINDOW_EXTRA;
}

bool all_written() {
    return first_unwritten == blocks.size();
}

// --- a worker ---------------------------------------------------------------

[[noreturn]] void worker_main(size_t index, void (*turn)(const char*), const char* folder,
                              const int answers[2]) {
    platform_end_in_worker();
    sigaction(SIGCHLD, &child_action_before, nullptr);
    // Only its own block and pipes stay open.
    for (size_t i = first_unwritten; i < index; i++) close_block(&blocks[i]);
    host_close(events[0]);
    host_close(answers[1]);
    host_close(private_folder);
    worker_block = blocks[index].fd;
    worker_answers = answers[0];
    worker_index = uint32_t(index);
    active = false;
    for (unsigned i = 0; i < sum_count; i++) sums_at_start[i] = *sums[i];
    capture = CAPTURE_WORKER;
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    turn(folder);
    settle_transcript();
    unsigned long added[SUMS_MAX];
    for (unsigned i = 0; i < sum_count; i++) added[i] = *sums[i] - sums_at_start[i];
    worker_record(RECORD_COUNTS, reinterpret_cast<const char*>(added), sum_count * sizeof added[0]);
    worker_flush();
    _exit(0);
}

// A turn in this process, in its place in the walk's order.
void run_here(void (*turn)(const char*), const char* folder) {
    pump(all_written);
    settle_transcript();
    replay_held();
    set_capture(CAPTURE_OFF);
    turn(folder);
    set_capture(CAPTURE_RUN);
}

void jobs_signal_end(int sig) {
    if (!active) return;
    active = false;
    capture = CAPTURE_OFF;
    plain_device_output(nullptr);
    host_stderr_output(nullptr);
    for (size_t i = first_unwritten; i < blocks.size(); i++)
        if (!blocks[i].ended && blocks[i].pid >= 0) dos_signal_worker(blocks[i].pid, sig);
    for (size_t i = first_unwritten; i < blocks.size(); i++)
        if (!blocks[i].ended && blocks[i].pid >= 0)
            blocks[i].ended = dos_worker_ended(blocks[i].pid, true, &blocks[i].status);
    // The complete blocks, up to the first that is not.
    for (; first_unwritten < blocks.size(); first_unwritten++) {
        Block* b = &blocks[first_unwritten];
        if (!b->ended || b->status == DOS_WORKER_UNKNOWN || !WIFEXITED(b->status) ||
            WEXITSTATUS(b->status) != 0)
            break;
        if (!replay_file(b->fd)) break;
    }
}

} // namespace

void run_output(RunStream stream, const char* data, size_t length) {
    switch (capture) {
        case CAPTURE_OFF: return run_output_direct(stream, data, length);
        case CAPTURE_RUN: return held_record(stream, data, length);
        case CAPTURE_WORKER: return worker_record(stream, data, length);
    }
}

bool platform_jobs_supported() {
    return true;
}

unsigned platform_cores() {
    return dos_usable_cores();
}

void platform_jobs_prepare(const char* program, unsigned jobs) {
    program_name = program;
    jobs_wanted = jobs;
    HostFolderResult folder = dos_private_folder();
    if (folder.fd < 0) {
        const char* parts[] = {program, "--jobs: no folder for the folders' output",
                               folder.problem};
        host_stderr_line(parts, 3);
        std::exit(EXIT_FAILED);
    }
    private_folder = folder.fd;
}

void platform_jobs_begin(unsigned long* const* extra, unsigned count,
                         void (*lost)(const char* folder, const char* reason)) {
    if (jobs_wanted < 2 || private_folder < 0) return;
    sum_count = 0;
    auto add = [](unsigned long* value) {
        for (unsigned i = 0; i < sum_count; i++)
            if (sums[i] == value) return;
        if (sum_count < SUMS_MAX) sums[sum_count++] = value;
    };
    unsigned n;
    const PlatformCount* counted = log_counts(&n);
    // The counters are the programs' own; a worker's turn adds to them
    // as it would in this process.
    for (unsigned i = 0; i < n; i++) add(const_cast<unsigned long*>(counted[i].value));
    for (unsigned i = 0; i < count; i++) add(extra[i]);
    lost_turn = lost;
    if (!dos_worker_pipe(events)) { // one folder at a time, then
        host_close(private_folder);
        private_folder = -1;
        return;
    }
    struct sigaction sa = {};
    sa.sa_handler = on_child;
    sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
    sigfillset(&sa.sa_mask);
    sigaction(SIGCHLD, &sa, &child_action_before);
    blocks.clear();
    first_unwritten = 0;
    running = 0;
    active = true;
    platform_end_workers(jobs_signal_end);
    set_capture(CAPTURE_RUN);
}

void platform_jobs_run(void (*turn)(const char* folder), const char* folder) {
    if (!active) return turn(folder);
    pump(slot_free);
    settle_transcript();
    int answers[2] = {-1, -1};
    pid_t pid = -1;
    {
        HeldSignals held_off;
        Block b;
        b.folder = folder;
        b.fd = dos_unnamed_file(private_folder);
        bool ready = b.fd >= 0 && host_write(b.fd, held.data(), held.size());
        if (ready && answer_call) ready = dos_worker_pipe(answers);
        if (ready) {
            blocks.push_back(b);
            pid = dos_fork_worker();
            if (pid == 0) worker_main(blocks.size() - 1, turn, folder, answers);
        }
        host_close(answers[0]);
        if (pid < 0) {
            if (ready) blocks.pop_back();
            host_close(b.fd);
            host_close(answers[1]);
        } else {
            blocks.back().pid = pid;
            blocks.back().answer_fd = answers[1];
            running++;
            held.clear();
        }
    }
    // No worker: the turn here, once the turns before it are written.
    if (pid < 0) run_here(turn, folder);
}

void platform_jobs_end() {
    if (!active) return;
    pump(all_written);
    settle_transcript();
    HeldSignals held_off;
    replay_held();
    set_capture(CAPTURE_OFF);
    active = false;
    platform_end_workers(nullptr);
    sigaction(SIGCHLD, &child_action_before, nullptr);
    host_close(events[0]);
    host_close(events[1]);
    events[0] = events[1] = -1;
    host_close(private_folder);
    private_folder = -1;
    blocks.clear();
    first_unwritten = 0;
}

std::string platform_ordered_call(const std::string& request) {
    if (capture != CAPTURE_WORKER || worker_answers < 0)
        return answer_call ? answer_call(request) : std::string();
    // One write, so that the calls of several workers never mix.
    std::string message(8, '\0');
    uint32_t length = uint32_t(request.size() < 4000 ? request.size() : 4000);
    std::memcpy(&message[0], &worker_index, 4);
    std::memcpy(&message[4], &length, 4);
    message.append(request, 0, length);
    write_all(events[1], message.data(), message.size());
    char head[4];
    if (!read_whole(worker_answers, head, 4)) return std::string();
    std::memcpy(&length, head, 4);
    std::string answer(length, '\0');
    if (!read_whole(worker_answers, answer.data(), length)) return std::string();
    return answer;
}

void platform_jobs_answer(std::string (*answer)(const std::string& request)) {
    answer_call = answer;
}
