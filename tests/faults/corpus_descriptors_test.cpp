// Every kept fuzz input (the seeds of fuzz/corpus and the inputs of mended
// faults in fuzz/regress) run through its target in this build, with the
// descriptors counted before and after each: an input that leaves one more
// open fails, named.  The targets are built in under names of their own;
// each target's test runs in a process of its own (CTest), as each fuzz
// target does.
#include <gtest/gtest.h>
#include "descriptors.h"
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <ostream>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>
#include "fuzz/support.h"

#define ZOL_FUZZ_TARGET(name) extern "C" int zol_fuzz_##name(const uint8_t* data, size_t size);
#include "fuzz_targets.inc"
#undef ZOL_FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*run)(const uint8_t* data, size_t size);
};

// Named by its target in the test's name.
void PrintTo(const Target& t, std::ostream* os) {
    *os << t.name;
}

const Target targets[] = {
#define ZOL_FUZZ_TARGET(name) {#name, zol_fuzz_##name},
#include "fuzz_targets.inc"
#undef ZOL_FUZZ_TARGET
};

std::vector<std::string> files_in(const std::string& folder) {
    std::vector<std::string> paths;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (struct dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') paths.push_back(folder + "/" + e->d_name);
        ::closedir(d);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string slurp(const std::string& path) {
    std::string out;
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return out;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    ::close(fd);
    return out;
}

class Corpus : public ::testing::TestWithParam<Target> {};

TEST_P(Corpus, NoInputLeavesADescriptorOpen) {
    const Target& t = GetParam();
    std::string fuzz = std::string(ZOL_SOURCE_DIR) + "/fuzz/";
    std::vector<std::string> inputs = files_in(fuzz + "corpus/" + t.name);
    std::vector<std::string> regress = files_in(fuzz + "regress/" + t.name);
    inputs.insert(inputs.end(), regress.begin(), regress.end());
    ASSERT_FALSE(inputs.empty()) << t.name << ": no kept inputs";
    // Counted where the frame starts each input: every handle an input
    // held (a search's folder, an image drive) given back and the drives
    // opened again, as between the inputs of a fuzzing run.
    static const uint8_t empty = 0;
    t.run(&empty, 0);
    fuzz_begin();
    for (const std::string& path : inputs) {
        std::string bytes = slurp(path);
        long before = open_descriptors();
        t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        fuzz_begin();
        long after = open_descriptors();
        EXPECT_LE(after, before) << path << ": " << after - before << " descriptors more";
    }
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Corpus, ::testing::ValuesIn(targets),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
