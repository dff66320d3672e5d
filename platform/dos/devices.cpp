// The DOS devices: NUL, PRN (= LPT1) and LPT1 to LPT3.  LPTn writes to the
// host file or device that DOSDEVICE_LPTn names, else to the default printer
// through the spooler command `lp`, started without a shell.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include "internal.h"
#include "platform/host/host.h"

extern char** environ;

static std::string printer_paths[3]; // empty: the default printer through lp

void dos_devices_init() {
    for (int i = 0; i < 3; i++) {
        char variable[] = "DOSDEVICE_LPT1";
        variable[13] = char('1' + i);
        const char* value = std::getenv(variable);
        printer_paths[i] = value ? value : "";
    }
}

// The device a path's final part names: the name before any point (an
// extension is ignored) and without a trailing colon.
DosDevice dos_device_of(const std::string& component) {
    std::string name = dos_upper(component);
    size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    if (!name.empty() && name.back() == ':') name.pop_back();
    if (name == "NUL") return DEVICE_NUL;
    if (name == "PRN" || name == "LPT1") return DEVICE_LPT1;
    if (name == "LPT2") return DEVICE_LPT2;
    if (name == "LPT3") return DEVICE_LPT3;
    if (name == "CON" || name == "AUX" || name == "COM1" || name == "COM2" || name == "COM3" ||
        name == "COM4")
        return DEVICE_REFUSED;
    return DEVICE_NONE;
}

bool dos_device_target(const std::string& dos_path, std::string* target) {
    size_t cut = dos_path.find_last_of("\\/");
    std::string last = cut == std::string::npos ? dos_path : dos_path.substr(cut + 1);
    if (last.size() > 2 && last[1] == ':') last.erase(0, 2); // "C:LPT1"
    DosDevice device = dos_device_of(last);
    if (device < DEVICE_LPT1 || device > DEVICE_LPT3) return false;
    const std::string& path = printer_paths[device - DEVICE_LPT1];
    *target = path.empty() ? "lp" : path;
    return true;
}

// Starts `lp -s` (no banner of its own on the terminal) with its standard
// input on a pipe; the data written to the handle go down that pipe.
static bool start_spooler(int* fd, pid_t* pid) {
    int fds[2];
    if (host->pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char lp[] = "lp", silent[] = "-s";
    char* argv[] = {lp, silent, nullptr};
    int err = host->spawnp(pid, "lp", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    host->close(fds[0]);
    if (err != 0) {
        host->close(fds[1]);
        errno = err;
        return false;
    }
    // A spooler that finds no printer (no default destination, no
    // scheduler) ends at once, before it reads its input: wait a moment for
    // that, so that the open fails rather than the output vanishing.
    for (int i = 0; i < 25; i++) {
        int status;
        if (host->waitpid(*pid, &status, WNOHANG) == *pid) {
            host->close(fds[1]);
            errno = ENXIO;
            return false;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    *fd = fds[1];
    return true;
}

DosError dos_device_open(DosDevice device, unsigned mode, uint16_t* handle) {
    if (device == DEVICE_REFUSED) return DOS_ACCESS_DENIED;
    DosHandle* h = dos_handle_alloc(handle);
    if (!h) return DOS_TOO_MANY_FILES;
    h->mode = mode & (DOS_ACCESS_MASK | DOS_TEXT);
    if (device == DEVICE_NUL) {
        h->kind = HANDLE_NUL;
        return DOS_OK;
    }
    const std::string& path = printer_paths[device - DEVICE_LPT1];
    if (!path.empty()) {
        int fd = host->open(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (fd < 0) {
            dos_note_host_failure(DOS_ACCESS_DENIED, errno);
            return DOS_ACCESS_DENIED;
        }
        h->kind = HANDLE_LPT_FILE;
        h->fd = fd;
        return DOS_OK;
    }
    int fd;
    pid_t pid;
    if (!start_spooler(&fd, &pid)) return DOS_ACCESS_DENIED;
    h->kind = HANDLE_LPT_PIPE;
    h->fd = fd;
    h->child = pid;
    return DOS_OK;
}

DosError dos_device_close(DosHandle* h) {
    DosError rc = DOS_OK;
    if (h->fd >= 0 && host->close(h->fd) != 0) rc = DOS_ACCESS_DENIED;
    if (h->kind == HANDLE_LPT_PIPE) {
        int status;
        if (host->waitpid(h->child, &status, 0) != h->child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            rc = DOS_ACCESS_DENIED;
    }
    dos_handle_free(h);
    return rc;
}
