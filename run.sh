#!/bin/sh
# Builds the agent and runs it on an embedded default in a throw-away instance.
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTRAMEX_BENCH=OFF >/dev/null
# Only the programs the demo runs; ./test.sh builds everything.
cmake --build build/release -j"$(nproc)" --target Tramex hostsim clientsim
exec ./scripts/demo.sh build/release
