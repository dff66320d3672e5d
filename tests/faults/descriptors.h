// The descriptors this process has open, by /proc (the listing's own not
// counted).
#pragma once
#include <dirent.h>
#include <cstdlib>

inline long open_descriptors() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) std::abort();
    long n = 0;
    while (struct dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') n++;
    ::closedir(d);
    return n - 1;
}
