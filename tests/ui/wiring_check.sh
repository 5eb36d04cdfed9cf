#!/usr/bin/env bash
# The real program's wiring check: --list-plugs; on the simulated bench every exit status, a
# faulty plug, the diagram; on the kernel backend through the preloaded stand-in, with plugs of
# its own fitted (PANNEAU_FAKE_PLUG), every plug of the catalogue and each fault recognised, the
# question asked on a terminal (answered yes, answered no), no terminal and no --yes moving
# nothing, and the outputs off afterwards.
# Usage: wiring_check.sh PROGRAM STAND_IN_LIBRARY
set -euo pipefail

programme=${1:?usage: wiring_check.sh PROGRAM STAND_IN_LIBRARY}
factice=${2:?usage: wiring_check.sh PROGRAM STAND_IN_LIBRARY}

travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
export XDG_CONFIG_HOME=$travail/config
export QT_QPA_PLATFORM=offscreen

echecs=0
echec() {
    echo "FAIL: $*"
    for f in sortie erreurs journal; do
        if [ -s "$travail/$f" ]; then
            echo "--- $f:"
            cat "$travail/$f"
        fi
    done
    echecs=$((echecs + 1))
}
# lancer NAME EXPECTED_STATUS ARGUMENT...: runs the program without a terminal.
lancer() {
    local nom=$1 attendu=$2
    shift 2
    local statut=0
    : >"$travail/journal"
    timeout 30 "$@" </dev/null >"$travail/sortie" 2>"$travail/erreurs" || statut=$?
    if [ "$statut" -ne "$attendu" ]; then
        echec "$nom: status $statut, wanted $attendu"
        return 1
    fi
}
contient() {
    local nom=$1 motif=$2 fichier=${3:-sortie}
    grep -q -F -- "$motif" "$travail/$fichier" || echec "$nom: no '$motif' in $fichier"
}

if lancer "--help" 0 "$programme" --help; then
    for option in --check-wiring= --expect= --format=json --diagram= --yes --settle= --list-plugs --bench-plug=; do
        contient "--help" "$option"
    done
fi

# The catalogue.
if lancer "--list-plugs" 0 "$programme" --list-plugs; then
    [ "$(wc -l <"$travail/sortie")" -eq 9 ] || echec "--list-plugs: not 9 plugs"
    contient "--list-plugs" "null-modem-full (deux ports série) : "
fi

# The bench: 0 when it matches, 1 when it does not, 2 for a usage error.
lancer "bench, usual plug" 0 "$programme" --check-wiring=com2 --expect=serial-loop-a &&
    contient "bench, usual plug" "Conforme à la fiche serial-loop-a."
lancer "bench, open wire" 1 "$programme" --bench-plug=serial-loop-a/open=1 --check-wiring=com1 \
    --expect=serial-loop-a &&
    contient "bench, open wire" "com1.DSR (broche 6) : attendu relié à com1.DTR (broche 4)"
lancer "bench, no such port" 2 "$programme" --check-wiring=com9 &&
    contient "bench, no such port" "port inconnu" erreurs
lancer "bench, cable on one port" 2 "$programme" --check-wiring=com1 --expect=null-modem-full
lancer "a bench plug on real ports" 2 "$programme" --ports=kernel --bench-plug=laplink \
    --check-wiring=lpt1 && contient "a bench plug on real ports" "--bench-plug" erreurs
lancer "bench, diagram" 0 "$programme" --bench-plug=laplink --check-wiring=lpt1,lpt2 \
    --diagram="$travail/cablage.svg" && grep -q '<svg' "$travail/cablage.svg" ||
    echec "no SVG diagram written"

# The kernel backend on fake devices, answered by the stand-in.
f=$travail/dev
export PANNEAU_FAKE_SERIAL="$f/com1:$f/com2:$f/com3"
export PANNEAU_FAKE_PARALLEL="$f/lpt1:$f/lpt2:$f/lpt3"
export PANNEAU_FAKE_LOG="$travail/journal"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
noyau=(env LD_PRELOAD="$factice" "$programme" --ports=kernel --com1="$f/com1" --com2="$f/com2"
    --com3="$f/com3" --lpt1="$f/lpt1" --lpt2="$f/lpt2" --lpt3="$f/lpt3" --settle=1)

# Each plug of the catalogue on the ports it fits, recognised for itself.
while read -r fiche ports; do
    export PANNEAU_FAKE_PLUG=$fiche
    lancer "stand-in, $fiche" 0 "${noyau[@]}" --yes --check-wiring="$ports" --expect="$fiche" \
        --format=json && contient "stand-in, $fiche" '"match": true'
done <<'PLUGS'
serial-loop-a com1
serial-loop-b com2
serial-loop-c com3
parallel-loop-a lpt1
parallel-loop-b lpt3
null-modem-none com1,com2
null-modem-loopback com1,com2
null-modem-full com1,com2
laplink lpt1,lpt2
PLUGS

# Each fault: not the plug expected, and the input it shows on said so.
while read -r fiche attendu ports entree etat; do
    export PANNEAU_FAKE_PLUG=$fiche
    lancer "stand-in, $fiche" 1 "${noyau[@]}" --yes --check-wiring="$ports" --expect="$attendu" \
        --format=json && contient "stand-in, $fiche" "\"$entree\": \"$etat\""
done <<'FAULTS'
serial-loop-a/open=1 serial-loop-a com1 com1.DSR stuck-low
serial-loop-a/short=0.DTR,0.RTS serial-loop-a com1 com1.CTS several
null-modem-full/swap=0,1 null-modem-full com1,com2 com2.CTS linked
laplink/stuck-high=1.ACK laplink lpt1,lpt2 lpt2.ACK stuck-high
parallel-loop-b/flicker=0.PAPER parallel-loop-b lpt1 lpt1.PAPER unstable
FAULTS

# Afterwards the outputs are off (nothing known of them before): the last line requests.
export PANNEAU_FAKE_PLUG=null-modem-full
if lancer "stand-in, outputs off" 0 "${noyau[@]}" --yes --check-wiring=com1,com2; then
    for port in com1 com2; do
        [ "$(grep "ioctl $f/$port TIOCM" "$travail/journal" | tail -n 1)" = \
            "ioctl $f/$port TIOCMBIC 0x6" ] || echec "$port: DTR and RTS not dropped at the end"
    done
    contient "outputs off" "Sorties de com2 : toutes mises à 0"
fi
export PANNEAU_FAKE_PLUG=laplink
if lancer "stand-in, parallel outputs off" 0 "${noyau[@]}" --yes --check-wiring=lpt2; then
    [ "$(grep "ioctl $f/lpt2 PPWDATA" "$travail/journal" | tail -n 1)" = "ioctl $f/lpt2 PPWDATA 0x0" ] &&
        [ "$(grep "ioctl $f/lpt2 PPWCONTROL" "$travail/journal" | tail -n 1)" = \
            "ioctl $f/lpt2 PPWCONTROL 0x0" ] || echec "lpt2: outputs not off at the end"
fi

# No terminal and no --yes: nothing opened, nothing moved, status 2.
if lancer "stand-in, no terminal" 2 "${noyau[@]}" --check-wiring=com1; then
    [ ! -s "$travail/journal" ] || echec "no terminal: the stand-in was called"
    contient "no terminal" "aucune sortie n'a bougé" erreurs
fi

# On a terminal: the question, then the check when answered "o", nothing when answered "n".
if command -v script >/dev/null; then
    export PANNEAU_FAKE_PLUG=null-modem-full
    commande=$(printf '%q ' "${noyau[@]}" --check-wiring=com1,com2 --expect=null-modem-full)
    for reponse in o n; do
        : >"$travail/journal"
        statut=0
        printf '%s\n' "$reponse" | timeout 30 script -q -e -c "$commande" /dev/null \
            >"$travail/sortie" 2>&1 || statut=$?
        contient "terminal, $reponse" "Continuer ? [o/N]"
        contient "terminal, $reponse" "Changer DTR ou RTS peut réinitialiser une carte"
        if [ "$reponse" = o ]; then
            [ "$statut" -eq 0 ] || echec "terminal, o: status $statut"
            contient "terminal, o" "Conforme à la fiche null-modem-full."
        else
            [ "$statut" -eq 2 ] || echec "terminal, n: status $statut"
            [ ! -s "$travail/journal" ] || echec "terminal, n: the stand-in was called"
        fi
    done
else
    echo "script (bsdutils) is missing: the terminal's question is not checked"
fi

[ "$echecs" -eq 0 ] || exit 1
echo "wiring check: all cases passed"
