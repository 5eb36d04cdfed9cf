#!/usr/bin/env bash
# Builds and runs every test: once under AddressSanitizer + UndefinedBehaviorSanitizer, once in
# release (which also builds the benchmarks), warnings as errors in both; then checks the Debian
# package the release build made. Each run is a CMake workflow preset (configure, build, test, and
# for release the package): `cmake --workflow --preset release` runs that one alone.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
rm -f build/release/panneau-ports_*.deb  # a package of an older version would be checked too
for preset in asan release; do
    cmake --workflow --preset "$preset"
done
bash packaging/check_package.sh build/release
