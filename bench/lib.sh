# The build of every benchmark: a release build in build-bench/ with the
# benchmarks' own programs (ZOL_BENCH).  Source this; it sets root (the
# source dir), bin (the built programs) and tools (the benchmarks' own
# programs), and exits when the build fails.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
bin=$build/bin
tools=$build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZOL_BENCH=ON \
    >/dev/null || exit 1
cmake --build "$build" >/dev/null || exit 1
