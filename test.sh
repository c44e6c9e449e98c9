#!/bin/sh
# Builds and runs every test.  ./test.sh [asan|tsan]  (default: plain build)
set -eu
cd "$(dirname "$0")"
mode=${1:-plain}
case "$mode" in
  plain) dir=build/test;  opts="" ;;
  # The sanitizer build that also proves the tree with the second compiler:
  # clang, every target (benchmarks and fuzz targets too), warnings as errors.
  asan)  dir=build/asan;  opts="-DTRAMEX_ASAN=ON -DTRAMEX_BENCH=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++"
         EXTRA_PKGS="${EXTRA_PKGS:-} clang libclang-rt-dev"; export EXTRA_PKGS ;;
  tsan)  dir=build/tsan;  opts="-DTRAMEX_TSAN=ON -DTRAMEX_BENCH=OFF" ;;
  *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac
./scripts/deps.sh
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $opts >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir" && ctest --output-on-failure -j"$(nproc)" --timeout 600
