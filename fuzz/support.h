// The frame of the fuzz targets: drive C: in a folder of the target's own,
// emptied before every input, the memory screen, and a catcher of the
// program's fatal end that turns it into a return, so that one input
// cannot end the fuzzing run by exiting.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include "platform/end.h"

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

// Runs body(); true when it ended through the program's fatal end (which
// unwinds the body's frames, their owners releasing what they hold, and
// runs the end steps), false when it returned.
template <typename Body>
bool fuzz_run(Body body) {
    return platform_catch_end([](void* b) { (*static_cast<Body*>(b))(); }, &body) >= 0;
}

// A property that must hold for every input: report it and abort, which
// libFuzzer records as a crash with its input.
[[noreturn]] void fuzz_fail(const char* file, int line, const char* what);
#define FUZZ_CHECK(cond)                                   \
    do {                                                   \
        if (!(cond)) fuzz_fail(__FILE__, __LINE__, #cond); \
    } while (0)
