# The build of every benchmark: a release build in build-bench/ with the
# benchmarks' own programs (ZOL_BENCH).  Source this; it sets root (the
# source dir), bin (the built programs) and tools (the benchmarks' own
# programs), and exits when the build fails.  The scripts in a terminal
# use tests/e2e/lib.sh besides (e2e_ms for the time).
#
#   bench_secs MS            MS milliseconds as seconds (1.234)
#   bench_ratio A B          A / B with two decimals (0.00 when B is 0)
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$root/build-bench
bin=$build/bin
tools=$build/bench
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZOL_BENCH=ON \
    >/dev/null || exit 1
cmake --build "$build" >/dev/null || exit 1

bench_secs() { awk -v ms="$1" 'BEGIN { printf "%.3f\n", ms / 1000 }'; }
bench_ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", (b != 0 ? a / b : 0) }'; }
