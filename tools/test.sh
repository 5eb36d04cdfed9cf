#!/usr/bin/env bash
# Builds and runs every test: once under AddressSanitizer + UndefinedBehaviorSanitizer, once in
# release (which also builds the benchmarks), warnings as errors in both.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for preset in asan release; do
    cmake --preset "$preset"
    cmake --build --preset "$preset" -j "$(nproc)"
    ctest --preset "$preset" -j "$(nproc)"
done
