#!/usr/bin/env bash
# Draws the pictures in assets/ anew: configures the generator (tools/gen_assets) in
# build/gen_assets, builds it and runs it. Needs Qt 6 Gui and the DejaVu fonts
# (fonts-dejavu-core, fonts-dejavu-extra). The output is the same bytes on every run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
generator=tools/gen_assets
build=build/gen_assets
generator_args=()
if command -v ninja >/dev/null; then generator_args=(-G Ninja); fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$generator" -B "$build" "${generator_args[@]}" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" -j 2
"$build/gen_assets" assets
