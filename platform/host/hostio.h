// The host room's interface for the rooms above it: lines on standard
// error, host text shown safely, files named by host path (the log, a
// file written whole), the working folder, and the system log's socket.
// What DOS has no word for, so not the DOS layer's; the DOS layer uses it
// too, for the refusals it writes at its start.  Every call goes through
// the host table (host.h), so the fault twin of the tests reaches it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

struct stat;

// A host path's bound, its NUL included (PATH_MAX or more on each host),
// and the size that holds such a path as host_show_text shows it (each
// byte at most "\xNN").
enum : size_t { HOST_PATH_SIZE = 4096, HOST_SHOWN_SIZE = 4 * HOST_PATH_SIZE + 1 };

// --- Text on standard error (text.cpp) ---------------------------------------

// Standard error stream for the few messages written before the console
// is set up.
void host_write_stderr(const char* text);
// The bytes on standard error itself, whatever host_stderr_output says.
void host_write_stderr_bytes(const char* text, size_t length);
// Where host_write_stderr's bytes go: null, standard error; else output (a
// run side by side holds them with the folder's block).
void host_stderr_output(void (*output)(const char* text, size_t length));
// The one writer of lines on standard error: the parts joined by ": ", each
// shown as host_show_text shows text (a null part is left out), then a
// newline, in one write.
void host_stderr_line(const char* const* parts, unsigned count);
// Host text (a setting, a path, an argument) for a message or a folder
// heading: every byte that is not printable (C0 and C1 controls, also in
// their UTF-8 form, DEL, bytes of no valid UTF-8 character) as \xNN.  out
// (size bytes) receives it, cut short to fit.
void host_show_text(const char* text, char* out, size_t size);
// The same, whole.
std::string host_shown(const std::string& text);
// The words for a host errno (strerror's, where the host's C library has
// them).
const char* host_errno_text(int err);

// --- Files named by host path (files.cpp) -----------------------------------

// An output file opened by host path (the log, a report file).
struct HostOutputResult {
    int fd = -1;                   // open for appending; -1: refused
    bool created = false;          // made by this open
    const char* problem = nullptr; // why it was refused, for a message
    int folder_fd = -1;            // while created: its folder, to take it away again
    char name[256] = {};           // ... and its name there
};
// Opens path for appending, or creates it (O_CREAT|O_EXCL, mode), walked one
// part at a time: a symbolic link on the way is followed only where it and
// its folder are root's and no ordinary user can write that folder (a
// system group, gid below 1000, may).  An existing file must be an ordinary
// file (not a link) with one link, owned by the effective user, in a folder
// that no ordinary user but that user can write.  What is refused is never
// opened for writing.  host_keep_output when the file is to stay,
// host_discard_output to close it and take a file it created away.
[[nodiscard]] HostOutputResult host_open_output(const char* path, mode_t mode);
// The walk of host_open_output alone, for output files written another
// way (a temporary file renamed over the old one): the folder that path
// names (every part a folder or a link the rule follows), held (O_PATH, for
// the *at calls); or fd -1 and the reason.
struct HostFolderResult {
    int fd = -1;
    const char* problem = nullptr;
};
[[nodiscard]] HostFolderResult host_open_folder(const char* path);
// The checks host_open_output makes on an existing file name in folder:
// null when it may be written (found gets its look), or when it is absent
// (found left as it was); otherwise the reason.
[[nodiscard]] const char* host_output_refusal(int folder, const char* name, struct stat* found);
void host_keep_output(HostOutputResult* out);
void host_discard_output(HostOutputResult* out);
// A file written whole by host path (an export): written to a hidden
// temporary file beside it (".NAME.PID.XXXXXXXX.tmp", made with O_EXCL,
// mode 0600, locked while in use; those a killed run left are taken away
// first), which host_commit_file puts in its place (flushed, renamed,
// the folder flushed) with the mode of the file it replaces, or 0600.
// Only the file made is renamed: a name that holds another file at the
// commit ("another file since it was written") is left alone, and the
// file there stays.  An end signal removes the temporary file.
struct HostFileResult {
    int fd = -1;                   // the temporary file, for writing; -1: refused
    const char* problem = nullptr; // why it was refused, for a message
    int folder_fd = -1;
    mode_t mode = 0600;
    char name[256] = {}, temp[300] = {};
    // The temporary file made, by its descriptor: as wide as any host's
    // device and inode numbers whatever the order of the includes (the C
    // library of Windows has a 16-bit ino_t).
    uint64_t temp_dev = 0;
    uint64_t temp_ino = 0;
};
// path is walked as host_open_output's (folder -1), or is a name in
// folder (a handle of host_open_folder).  An existing file there must
// pass host_output_refusal; it is looked at, never opened.
[[nodiscard]] HostFileResult host_create_file(int folder, const char* path);
// The same for a name in a folder that host_sweep_folder has rid of the
// leftovers of every name (a folder of many files written in one go), so
// that each file's creation need not look through the folder again.
[[nodiscard]] HostFileResult host_create_swept_file(int folder, const char* name);
void host_sweep_folder(int folder);
// Null, or why the file stays as it was (the temporary file then removed).
[[nodiscard]] const char* host_commit_file(HostFileResult* file);
// Closes and removes the temporary file (for a file not to be committed).
void host_discard_file(HostFileResult* file);
// Removes the temporary files of host_create_file still being written
// (part of dos_finish: async-signal-safe, unlinkat calls alone).
void host_finish_files();
// The folders of an export written file by file (a vdir): the folder name
// in folder (a handle of host_open_folder), made (mode 0700) when it is
// absent; an existing one must be a folder (not a link) of the effective
// user that no other ordinary user can write.  Held as host_open_folder
// holds it, or fd -1 and the reason.
[[nodiscard]] HostFolderResult host_open_subfolder(int folder, const char* name);
// Calls each with the name of every entry of the folder (a held one) but
// "." and ".."; null, or the reason the listing failed.
[[nodiscard]] const char* host_list_folder(int folder,
                                           void (*each)(void* context, const char* name),
                                           void* context);
// Which file a name led to: its device and inode; its owner and mode.
struct HostFileLook {
    uint64_t device, inode;
    uint32_t owner, mode;
};
// Reads the ordinary file name of folder (never through a link, never
// waiting) into buffer: its length; -1 when it is no ordinary file of one
// link or holds size bytes or more; -2 (errno set) when it could not be
// opened or read.  found gets its look.
[[nodiscard]] long host_read_file(int folder, const char* name, char* buffer, size_t size,
                                  HostFileLook* found);
// Removes name from folder while it is still the file found describes (the
// same device and inode, one link): null, or the reason it stays.
[[nodiscard]] const char* host_remove_file(int folder, const char* name, const HostFileLook& found);
// One write of the whole of data (a log line); false when short or failed.
bool host_write(int fd, const void* data, size_t length);
void host_close(int fd);
// The host's working folder (getcwd); false when it has none or it is longer.
[[nodiscard]] bool host_working_folder(char* out, size_t size);
// The real path of a host path (realpath; out HOST_PATH_SIZE bytes).
[[nodiscard]] bool host_real_path(const char* path, char* out);
// The system log's socket (a datagram one, or a stream where that is
// what the system has), connected; -1 with errno when it cannot be reached.
int host_syslog_connect();
bool host_syslog_send(int fd, const char* message, size_t length);
