#!/usr/bin/env bash
# What a packager builds: `-DBUILD_TESTING=OFF -DPANNEAU_BUILD_BENCH=OFF` leave every test and
# benchmark out, and the `package` target still builds the two programs and runs CPack. Checked
# on Ninja's plan (`-n`): nothing is compiled.
# Usage: program_only.sh SOURCE_DIR
set -euo pipefail
source=$1
arbre=$(mktemp -d)
trap 'rm -rf "$arbre"' EXIT
echec() { echo "program only: $*" >&2; exit 1; }

cmake -S "$source" -B "$arbre" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DPANNEAU_BUILD_BENCH=OFF >"$arbre/configure.log" 2>&1 ||
    echec "configure failed: $(cat "$arbre/configure.log")"
cmake --build "$arbre" --target package -- -n >"$arbre/plan" 2>&1 || echec "no package target: $(cat "$arbre/plan")"
grep -q 'Linking CXX executable ui/panneau-ports$' "$arbre/plan" || echec "the program is not built"
grep -q "Linking CXX executable ui/panneau-ports-io$" "$arbre/plan" ||
    echec "the helper is not built"
grep -q 'CPack' "$arbre/plan" || echec "the package target does not run CPack"
if grep -E '(tests|bench)/' "$arbre/plan"; then
    echec "tests or benchmarks are built"
fi
