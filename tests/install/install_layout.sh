#!/usr/bin/env bash
# `cmake --install` lays the program out as the build does: the program, panneau-ports-io and
# the two switch pictures in one folder, a link to it in bin/, the desktop entry (valid, on the
# kernel's drivers, with an action for the simulated bench) and the icons.
# Usage: install_layout.sh BUILD_DIR
set -euo pipefail
build=$1
prefixe=$(mktemp -d)
trap 'rm -rf "$prefixe"' EXIT
cmake --install "$build" --prefix "$prefixe" >/dev/null
echec() { echo "install layout: $*" >&2; exit 1; }

lien="$prefixe/bin/panneau-ports"
[ -L "$lien" ] || echec "bin/panneau-ports is not a link"
programme=$(readlink -f "$lien")
dossier=$(dirname "$programme")
[ -x "$programme" ] || echec "the link does not lead to the program"
[ "$dossier" = "$prefixe/lib/panneau-ports" ] || echec "program in $dossier"
[ -x "$dossier/panneau-ports-io" ] || echec "panneau-ports-io is not beside the program"
for image in int_on.dib int_off.dib; do
    [ -f "$dossier/$image" ] || echec "$image is not beside the program"
done
entree="$prefixe/share/applications/panneau-ports.desktop"
[ -f "$entree" ] || echec "no desktop entry"
desktop-file-validate "$entree" || echec "desktop entry is not valid"
# The entry opens the real ports through the kernel's drivers; its one action the simulated bench.
[ "$(grep '^Exec=' "$entree")" = $'Exec=panneau-ports --ports=kernel\nExec=panneau-ports --ports=bench' ] ||
    echec "desktop entry runs: $(grep '^Exec=' "$entree" | tr '\n' ' ')"
grep -qx 'Actions=banc-simule;' "$entree" || echec "desktop entry has no bench action"
for taille in 16x16 32x32 48x48 64x64 128x128 256x256; do
    [ -f "$prefixe/share/icons/hicolor/$taille/apps/panneau-ports.png" ] || echec "no $taille icon"
done
"$lien" --version | grep -q '^panneau-ports ' || echec "the installed program does not run"
