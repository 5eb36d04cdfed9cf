#!/usr/bin/env bash
# The committed pictures are exactly what the generator draws: draws them anew into a scratch
# folder and compares every file byte for byte.
# Usage: regenerate.sh GEN_ASSETS ASSETS_DIR
set -euo pipefail
generateur=$1
assets=$2
brouillon=$(mktemp -d)
trap 'rm -rf "$brouillon"' EXIT
QT_QPA_PLATFORM=offscreen "$generateur" "$brouillon" >/dev/null
statut=0
for fichier in "$assets"/*; do
    nom=$(basename "$fichier")
    if ! cmp -s "$fichier" "$brouillon/$nom"; then
        echo "assets/$nom differs from what tools/gen-assets.sh draws" >&2
        statut=1
    fi
done
for fichier in "$brouillon"/*; do
    [ -e "$assets/$(basename "$fichier")" ] || { echo "assets/$(basename "$fichier") is missing" >&2; statut=1; }
done
exit $statut
