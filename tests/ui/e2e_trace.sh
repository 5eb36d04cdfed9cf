#!/usr/bin/env bash
# The real program on a private X server: `panneau-ports --trace` starts, opens the serial device,
# and one click of the mouse on the switch D0 (d7(0)) writes 0x01 to the data register of LPT1.
# Usage: e2e_trace.sh PROGRAM
# Exit status 77 (skipped) when Xvfb, xdpyinfo or xdotool is missing.
set -euo pipefail

programme=${1:?usage: e2e_trace.sh PROGRAM}
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/xvfb.sh"

for outil in Xvfb xdpyinfo xdotool timeout; do
    if ! command -v "$outil" >/dev/null 2>&1; then
        echo "SKIP: $outil is not installed"
        exit 77
    fi
done

travail=$(mktemp -d)
panneau_pid=""
nettoyer() {
    if [ -n "$panneau_pid" ]; then
        kill "$panneau_pid" 2>/dev/null || true
        wait "$panneau_pid" 2>/dev/null || true
    fi
    arreter_xvfb
    rm -rf "$travail"
}
trap nettoyer EXIT
trap 'exit 130' INT TERM

echec() {
    echo "FAIL: $*"
    if [ -s "$travail/sortie" ]; then
        echo "--- the program's standard output:"
        cat "$travail/sortie"
    fi
    if [ -s "$travail/erreurs" ]; then
        echo "--- its standard error:"
        cat "$travail/erreurs"
    fi
    exit 1
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
attendre() {
    local dixiemes=$1
    shift
    for _ in $(seq "$dixiemes"); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

demarrer_xvfb || echec "no private X server answered"

# The real platform, whatever the other tests run on.
export QT_QPA_PLATFORM=xcb
timeout 90 "$programme" --trace >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!

fenetre_visible() {
    kill -0 "$panneau_pid" 2>/dev/null || echec "the program ended before showing its window"
    timeout 5 xdotool search --onlyvisible --name '^DLL pour piloter' >/dev/null 2>&1
}
attendre 200 fenetre_visible || echec "no window titled 'DLL pour piloter...' on $DISPLAY"
attendre 100 grep -qx 'PortOpen = true' "$travail/sortie" || echec "no start-up lines"

# d7(0), at its middle: client area (115, 48) + Frame2 (64, 164) + d7(0) (300, 212) + (15, 24).
x=$((115 + 64 + 300 + 15))
y=$((48 + 164 + 212 + 24))
eval "$(timeout 5 xdotool getmouselocation --shell)"
if [ "$X" != "$x" ] || [ "$Y" != "$y" ]; then
    # --sync waits for the pointer to arrive, and would wait forever were it already there.
    timeout 10 xdotool mousemove --sync "$x" "$y" || echec "the pointer did not reach $x, $y"
fi
timeout 10 xdotool click --delay 0 1 || echec "xdotool could not click"

attendre 100 grep -q '^SORTIE' "$travail/sortie" ||
    echec "no write after the click at $x, $y; window at $(timeout 5 xdotool search --onlyvisible \
--name '^DLL pour piloter' getwindowgeometry 2>&1 | tr '\n' ' ')"
# Any stray call would follow at once.
sleep 0.5

attendu=$'PortOpen -> false\nPortOpen = true\nSORTIE(0x01, 0x378)'
if [ "$(cat "$travail/sortie")" != "$attendu" ]; then
    echo "wanted:"
    echo "$attendu"
    echec "the trace differs"
fi
echo "PASS: start-up opened the serial device, one click on D0 wrote SORTIE(0x01, 0x378)"
