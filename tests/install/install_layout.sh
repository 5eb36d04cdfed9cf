#!/usr/bin/env bash
# `cmake --install` lays the program out as the build does: the program and its two switch
# pictures in one folder, a link to it in bin/, the desktop entry and the icons.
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
for image in int_on.dib int_off.dib; do
    [ -f "$dossier/$image" ] || echec "$image is not beside the program"
done
[ -f "$prefixe/share/applications/panneau-ports.desktop" ] || echec "no desktop entry"
grep -qx 'Exec=panneau-ports' "$prefixe/share/applications/panneau-ports.desktop" ||
    echec "desktop entry does not run panneau-ports"
for taille in 16x16 32x32 48x48 64x64 128x128 256x256; do
    [ -f "$prefixe/share/icons/hicolor/$taille/apps/panneau-ports.png" ] || echec "no $taille icon"
done
"$lien" --version | grep -q '^panneau-ports ' || echec "the installed program does not run"
