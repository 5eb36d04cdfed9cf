#!/usr/bin/env bash
# The wiring check from the real window, under a private X server, on the bench fitted with a
# null-modem cable between COM1 and COM2 (--bench-plug): a right click on the serial
# "Acquisition" button, « Vérifier le câblage... » in its menu, COM2 as second port and
# null-modem-full as the plug, « Vérifier »: the dialog shows the diagram (its green wires) and
# the report; the window stays responsive. PANNEAU_SCREENSHOT=FILE keeps a screenshot.
# Usage: e2e_wiring.sh PROGRAM
# Exit status 77 (skipped) when Xvfb, xdotool or imagemagick is missing.
set -euo pipefail

programme=${1:?usage: e2e_wiring.sh PROGRAM}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool xdpyinfo import convert timeout

travail=$(mktemp -d)
panneau_pid=""
clean_up_on_exit
export XDG_CONFIG_HOME=$travail/config

echec() {
    echo "FAIL: $*"
    show_streams sortie "sortie:" erreurs "erreurs:"
    exit 1
}

demarrer_xvfb || echec "no X server"
export QT_QPA_PLATFORM=xcb

# The serial "Acquisition" button (Command1): client area (115, 48) + Frame1 (64, 20) + Command1
# (104, 104) + half its size (88, 10).
readonly acquisition=(371 182)

timeout 90 "$programme" --bench-plug=null-modem-full >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!
wait_until 200 window_visible || echec "no window"

dialogue_visible() {
    timeout 5 xdotool search --onlyvisible --name '^Vérification du câblage$' >/dev/null 2>&1
}
timeout 10 xdotool mousemove --sync "${acquisition[@]}" || echec "the pointer did not move"
timeout 10 xdotool click --delay 0 3 || echec "no right click"
sleep 0.5
# « En continu », then « Vérifier le câblage... ».
timeout 10 xdotool key --delay 100 Down Down Return
wait_until 100 dialogue_visible || echec "no dialog titled 'Vérification du câblage'"
fenetre=$(timeout 5 xdotool search --onlyvisible --name '^Vérification du câblage$' | head -n 1)
timeout 5 xdotool windowfocus --sync "$fenetre" 2>/dev/null || true
# The second port's list has the focus: COM2; then the plug: null-modem-full; then « Vérifier ».
timeout 10 xdotool key --delay 100 Down Tab Down Down Down Return
sleep 1
import -window root "$travail/ecran.png" 2>/dev/null || echec "no screenshot"
[ -z "${PANNEAU_SCREENSHOT:-}" ] || cp "$travail/ecran.png" "$PANNEAU_SCREENSHOT"
verts=$(convert "$travail/ecran.png" -depth 8 txt:- | grep -c '#008000' || true)
[ "$verts" -gt 200 ] || echec "no diagram drawn in the dialog ($verts green pixels)"
# Closed with Escape: the panel is still there and answers.
timeout 10 xdotool key Escape
wait_until 50 bash -c '! timeout 5 xdotool search --onlyvisible --name "^Vérification du câblage\$" >/dev/null 2>&1' ||
    echec "the dialog did not close"
window_shown || echec "the panel is gone"
echo "dialog opened by a right click; the diagram of the cable drawn ($verts green pixels)"
