// The frame of the fuzz targets: drive C: in a folder of the target's own,
// emptied before every input, the memory screen, and a guard that turns
// the program's fatal end into a return, so that one input cannot end the
// fuzzing run by exiting.
#pragma once
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>

// Drive C: is the folder c of a folder of the target's own; beside c,
// outside/OUTSIDE.TXT holds "outside", which no DOS path may reach.
// Empties the drive, reads the drive map again, closes every handle an
// earlier input left open and gives a fresh memory screen.
void fuzz_begin();

// Host files on drive C: by bare name.
void fuzz_write(const char* name, const uint8_t* data, size_t size);
void fuzz_write(const char* name, const std::string& bytes);
std::string fuzz_read(const char* name);
bool fuzz_exists(const char* name);
// The names of the drive's root folder, sorted (temporary files included).
std::string fuzz_listing();

// Where fatal_exit lands while fuzz_run runs its body.
extern std::jmp_buf* fuzz_exit_jump;

// Runs body(); true when it ended through the program's fatal end, false
// when it returned.  The body must hold no objects with destructors across
// the calls that may end the program.
template <typename Body>
bool fuzz_run(Body body) {
    std::jmp_buf jump;
    fuzz_exit_jump = &jump;
    if (setjmp(jump) != 0) {
        fuzz_exit_jump = nullptr;
        return true;
    }
    body();
    fuzz_exit_jump = nullptr;
    return false;
}

// A property that must hold for every input: report it and abort, which
// libFuzzer records as a crash with its input.
[[noreturn]] void fuzz_fail(const char* file, int line, const char* what);
#define FUZZ_CHECK(cond)                                   \
    do {                                                   \
        if (!(cond)) fuzz_fail(__FILE__, __LINE__, #cond); \
    } while (0)
