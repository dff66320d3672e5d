# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (POSIX threads
# variant): static console programs, run under wine64 by the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# GCC 12 warns of an overlap in std::string's assignment from a literal
# that cannot happen (its own library's code, inlined).
set(CMAKE_CXX_FLAGS_INIT "-Wno-restrict")
find_program(ZOL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ZOL_WINE NAMES wine64 wine)
if(ZOL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZOL_WINE})
endif()
