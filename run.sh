#!/bin/sh
# Builds the agent and runs it on an embedded default in a throw-away instance.
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTRAMEX_BENCH=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
exec ./scripts/demo.sh build/release
