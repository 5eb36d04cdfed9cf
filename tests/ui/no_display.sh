#!/usr/bin/env bash
# The real program with no display to open: no DISPLAY at all, or one where no X server answers.
# It ends at once with status 1 and one French line on standard error naming the display tried,
# not with the toolkit's abort and its advice to reinstall.
# Usage: no_display.sh PROGRAM
set -uo pipefail

programme=${1:?usage: no_display.sh PROGRAM}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

# A display number with no server behind it.
numero=""
for n in $(seq 90 199); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
        numero=$n
        break
    fi
done
if [ -z "$numero" ]; then
    echo "FAIL: no free display number between 90 and 199"
    exit 1
fi

echecs=0
# essayer NAME EXPECTED_LINE ENV...: runs the program with the environment changes ENV...
essayer() {
    local nom=$1 attendu=$2 statut=0
    shift 2
    env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY "$@" timeout 20 "$programme" --trace \
        >"$travail/sortie" 2>"$travail/erreurs" || statut=$?
    local erreurs
    erreurs=$(without_root_notices "$travail/erreurs" | grep -v '^QStandardPaths: ')
    if [ "$statut" -ne 1 ] || [ "$erreurs" != "$attendu" ] || [ -s "$travail/sortie" ]; then
        echo "FAIL: $nom: status $statut, wanted 1"
        echo "--- standard error, wanted exactly:"
        echo "$attendu"
        echo "--- got:"
        cat "$travail/erreurs"
        echo "--- standard output:"
        cat "$travail/sortie"
        echecs=$((echecs + 1))
    fi
}

essayer "DISPLAY unset" \
    "panneau-ports: aucun affichage : la variable DISPLAY est vide ou absente ; lancez le panneau depuis une session graphique" \
    -u DISPLAY
essayer "DISPLAY empty" \
    "panneau-ports: aucun affichage : la variable DISPLAY est vide ou absente ; lancez le panneau depuis une session graphique" \
    DISPLAY=
essayer "DISPLAY=:$numero, no server" \
    "panneau-ports: impossible d'ouvrir l'affichage « :$numero » (variable DISPLAY) : aucun serveur X n'y répond, ou il refuse la connexion" \
    DISPLAY=":$numero"

if [ "$echecs" -ne 0 ]; then
    echo "$echecs case(s) failed"
    exit 1
fi
echo "PASS: no DISPLAY, an empty one and :$numero with no server each end with status 1 and a French line"
