// A stand-in for the system log in tests: binds a datagram socket at PATH
// (as /dev/log is), writes each message it receives to standard output as
// one line, and ends after COUNT messages or when nothing came for 30 s.
// Usage: syslog_listen PATH COUNT
#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

enum { QUIET_MS = 30000, MESSAGE_MAX = 65536 };

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: syslog_listen PATH COUNT\n");
        return 2;
    }
    int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    struct sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) return 2;
    std::strcpy(address.sun_path, argv[1]);
    ::unlink(argv[1]);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("syslog_listen");
        return 1;
    }
    static char message[MESSAGE_MAX];
    for (long left = std::atol(argv[2]); left > 0; left--) {
        struct pollfd wait = {fd, POLLIN, 0};
        if (::poll(&wait, 1, QUIET_MS) <= 0) return 1;
        ssize_t n = ::recv(fd, message, sizeof message, 0);
        if (n < 0) return 1;
        std::fwrite(message, 1, size_t(n), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}
