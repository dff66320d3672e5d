// Benchmark of the DOS layer on one folder of many files: one search over
// all of them and the deletion of every one through the layer (as posttidy
// does it: find first, find next, delete each name found), against the same
// work with plain host calls (readdir and unlink).  Prints both times and
// their ratio.
// Usage: dos_search_bench FOLDER [COUNT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include "platform/dos/dos.h"

static void make_files(const std::string& dir, int count) {
    for (int i = 0; i < count; i++) {
        char name[32];
        std::snprintf(name, sizeof name, "/EM%06d.ZOL", i);
        int fd = open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, "x", 1) != 1) {
            std::perror("fixture");
            std::exit(1);
        }
        close(fd);
    }
}

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

static int layer_pass() {
    FindBlock block;
    int found = 0;
    for (int rc = dos_find_first("EM??????.ZOL", 0x31, &block); rc == DOS_OK;
         rc = dos_find_next(&block)) {
        if (dos_delete_entry(&block) != DOS_OK) {
            std::fprintf(stderr, "cannot delete %s\n", block.name);
            std::exit(1);
        }
        found++;
    }
    return found;
}

static int host_pass(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    int found = 0;
    while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        if (unlinkat(dirfd(d), e->d_name, 0) != 0) {
            std::perror("unlink");
            std::exit(1);
        }
        found++;
    }
    closedir(d);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [COUNT]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    int count = argc > 2 ? std::atoi(argv[2]) : 100000;
    setenv("DOSDRIVE_C", dir.c_str(), 1);
    if (chdir(dir.c_str()) != 0 || !dos_init()) return 1;

    make_files(dir, count);
    auto start = std::chrono::steady_clock::now();
    int found = host_pass(dir);
    double host_time = seconds_since(start);
    if (found != count) return 1;

    make_files(dir, count);
    start = std::chrono::steady_clock::now();
    found = layer_pass();
    double layer_time = seconds_since(start);
    if (found != count) return 1;

    std::printf("files:                    %d\n", count);
    std::printf("host (readdir, unlink):   %.3f s\n", host_time);
    std::printf("DOS layer (search, delete): %.3f s\n", layer_time);
    std::printf("ratio layer / host:       %.2f\n", layer_time / host_time);
    return 0;
}
