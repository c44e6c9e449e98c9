#!/bin/sh
# Builds and runs every test.  ./test.sh [asan|tsan]  (default: plain build)
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
mode=${1:-plain}
case "$mode" in
  plain) dir=build/test;  opts="" ;;
  asan)  dir=build/asan;  opts="-DTRAMEX_ASAN=ON -DTRAMEX_BENCH=OFF" ;;
  tsan)  dir=build/tsan;  opts="-DTRAMEX_TSAN=ON -DTRAMEX_BENCH=OFF" ;;
  *) echo "usage: $0 [asan|tsan]" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo $opts >/dev/null
cmake --build "$dir" -j"$(nproc)"
cd "$dir" && ctest --output-on-failure -j"$(nproc)" --timeout 600
