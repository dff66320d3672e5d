// Holds a POSIX byte-range lock on a file until it is killed, as smbd
// holds one for a client's lock: for the end-to-end tests.
// Usage: lockhold FILE START LENGTH [r]   (a write lock, or with r a read
// lock); prints "locked" once the lock is held.
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE START LENGTH [r]\n", argv[0]);
        return 2;
    }
    bool shared = argc > 4 && argv[4][0] == 'r';
    int fd = open(argv[1], shared ? O_RDONLY : O_RDWR);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    struct flock lock = {};
    lock.l_type = shared ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = std::atoll(argv[2]);
    lock.l_len = std::atoll(argv[3]);
    if (fcntl(fd, F_SETLK, &lock) != 0) {
        std::perror("lock");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    for (;;) pause();
}
