#!/usr/bin/env bash
# The real program on a private X server: `panneau-ports --trace` starts, opens the serial device,
# and one click of the mouse on the switch D0 (d7(0)) writes 0x01 to the data register of LPT1.
# Usage: e2e_trace.sh PROGRAM
# Exit status 77 (skipped) when Xvfb, xdpyinfo or xdotool is missing.
set -euo pipefail

programme=${1:?usage: e2e_trace.sh PROGRAM}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdpyinfo xdotool timeout

travail=$(mktemp -d)
panneau_pid=""
clean_up_on_exit

echec() {
    echo "FAIL: $*"
    show_streams sortie "the program's standard output:" erreurs "its standard error:"
    exit 1
}

demarrer_xvfb || echec "no private X server answered"

# The real platform, whatever the other tests run on.
export QT_QPA_PLATFORM=xcb
timeout 90 "$programme" --trace >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!

wait_until 200 window_visible || echec "no window titled 'DLL pour piloter...' on $DISPLAY"
wait_until 100 grep -qx 'PortOpen = true' "$travail/sortie" || echec "no start-up lines"

# D0 (d7(0)), at its middle.
click_at "$d0_x" "$d0_y"

wait_until 100 grep -q '^SORTIE' "$travail/sortie" ||
    echec "no write after the click at $d0_x, $d0_y; window at $(timeout 5 xdotool search --onlyvisible \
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
