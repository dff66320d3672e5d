// A stand-in for the system log in tests: binds a socket at PATH (as
// /dev/log is: a datagram socket, or with "stream" a stream socket whose
// messages each end with a NUL), writes each message it receives to
// standard output as one line, and ends after COUNT messages or when
// nothing came for 30 s.
// Usage: syslog_listen PATH COUNT [stream]
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

enum { QUIET_MS = 30000, MESSAGE_MAX = 65536 };

static bool readable(int fd) {
    struct pollfd wait = {fd, POLLIN, 0};
    return ::poll(&wait, 1, QUIET_MS) > 0;
}

static void print(const char* message, size_t length) {
    std::fwrite(message, 1, length, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "stream") == 0)) {
        std::fprintf(stderr, "usage: syslog_listen PATH COUNT [stream]\n");
        return 2;
    }
    bool stream = argc == 4;
    int fd = ::socket(AF_UNIX, stream ? SOCK_STREAM : SOCK_DGRAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) return 2;
    std::strcpy(address.sun_path, argv[1]);
    ::unlink(argv[1]);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (stream && ::listen(fd, 4) != 0)) {
        std::perror("syslog_listen");
        return 1;
    }
    static char message[MESSAGE_MAX];
    long left = std::atol(argv[2]);
    if (!stream) {
        for (; left > 0; left--) {
            if (!readable(fd)) return 1;
            ssize_t n = ::recv(fd, message, sizeof message, 0);
            if (n < 0) return 1;
            print(message, size_t(n));
        }
        return 0;
    }
    // One connection; its messages split at their NULs.
    if (!readable(fd)) return 1;
    int peer = ::accept(fd, nullptr, nullptr);
    if (peer < 0) return 1;
    std::string pending;
    while (left > 0) {
        size_t end = pending.find('\0');
        if (end != std::string::npos) {
            print(pending.data(), end);
            pending.erase(0, end + 1);
            left--;
            continue;
        }
        if (!readable(peer)) return 1;
        ssize_t n = ::read(peer, message, sizeof message);
        if (n <= 0) return 1;
        pending.append(message, size_t(n));
    }
    return 0;
}
