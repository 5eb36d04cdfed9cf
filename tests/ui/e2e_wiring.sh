#!/usr/bin/env bash
# The wiring check from the real window, under a private X server, on the bench fitted with a
# null-modem cable between COM1 and COM2 (--bench-plug): a right click on the serial
# "Acquisition" button, « Vérifier le câblage... » in its menu, COM2 as second port and
# null-modem-full as the plug, « Vérifier »: the dialog shows the diagram (its green wires) and
# the report; the window stays responsive. Then on the kernel backend through the preloaded
# stand-in: DTR switched on, the check asks first (declined: nothing moves; accepted: it runs on
# the port's device) and leaves DTR on and RTS off, as the switches show.
# PANNEAU_SCREENSHOT=FILE keeps a screenshot of the bench's dialog.
# Usage: e2e_wiring.sh PROGRAM STAND_IN_LIBRARY
# Exit status 77 (skipped) when Xvfb, xdotool or imagemagick is missing.
set -euo pipefail

programme=${1:?usage: e2e_wiring.sh PROGRAM STAND_IN_LIBRARY}
factice=${2:?usage: e2e_wiring.sh PROGRAM STAND_IN_LIBRARY}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool xdpyinfo import convert timeout

travail=$(mktemp -d)
panneau_pid=""
clean_up_on_exit
export XDG_CONFIG_HOME=$travail/config

echec() {
    echo "FAIL: $*"
    show_streams sortie "sortie:" erreurs "erreurs:" journal "journal:"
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
# A right click on the serial "Acquisition" button, then « Vérifier le câblage... », after
# « En continu ».
ouvrir_dialogue() {
    eval "$(timeout 5 xdotool getmouselocation --shell)"
    if [ "$X" != "${acquisition[0]}" ] || [ "$Y" != "${acquisition[1]}" ]; then
        timeout 10 xdotool mousemove --sync "${acquisition[@]}" || echec "the pointer did not move"
    fi
    timeout 10 xdotool click --delay 0 3 || echec "no right click"
    sleep 0.5
    timeout 10 xdotool key --delay 100 Down Down Return
    wait_until 100 dialogue_visible || echec "no dialog titled 'Vérification du câblage'"
    fenetre=$(timeout 5 xdotool search --onlyvisible --name '^Vérification du câblage$' | head -n 1)
    timeout 5 xdotool windowfocus --sync "$fenetre" 2>/dev/null || true
}
ouvrir_dialogue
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
kill "$panneau_pid" 2>/dev/null || true
wait "$panneau_pid" 2>/dev/null || true
panneau_pid=""

# The kernel backend: the stand-in's COM1 fitted with serial-loop-c.
f=$travail/dev
export PANNEAU_FAKE_SERIAL="$f/com1:$f/com2:$f/com3"
export PANNEAU_FAKE_PARALLEL="$f/lpt1:$f/lpt2:$f/lpt3"
export PANNEAU_FAKE_LOG="$travail/journal"
export PANNEAU_FAKE_PLUG=serial-loop-c
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
: >"$travail/journal"
LD_PRELOAD="$factice" timeout 90 "$programme" --ports=kernel \
    --com1="$f/com1" --com2="$f/com2" --com3="$f/com3" \
    --lpt1="$f/lpt1" --lpt2="$f/lpt2" --lpt3="$f/lpt3" >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!
wait_until 200 window_visible || echec "no window on the kernel backend"
# DTR on: the middle of Inter1(0).
dtr=(206 148)
dtr_ecrit() { grep -q "^ioctl $f/com1 TIOCMBIS 0x2\$" "$travail/journal"; }
click_at "${dtr[@]}"
wait_until 100 dtr_ecrit || echec "DTR was not written"
reglages() { grep -c "^ioctl $f/com1 TIOCMBI[SC]" "$travail/journal" || true; }
avant=$(reglages)
ouvrir_dialogue
boite_visible() {
    timeout 5 xdotool search --onlyvisible --name '^Vérification du câblage$' 2>/dev/null |
        [ "$(wc -l)" -ge 2 ]
}
# « Vérifier », then the question: declined (its default), then accepted.
timeout 10 xdotool key Return
wait_until 50 boite_visible || echec "no question before moving a real port"
timeout 10 xdotool key Return
sleep 1
[ "$(reglages)" -eq "$avant" ] || echec "declined, yet COM1's outputs moved"
timeout 10 xdotool key Return
wait_until 50 boite_visible || echec "no question the second time"
[ -z "${PANNEAU_SCREENSHOT_QUESTION:-}" ] || import -window root "$PANNEAU_SCREENSHOT_QUESTION" 2>/dev/null || true
timeout 10 xdotool key alt+f
fini() { [ "$(reglages)" -ge $((avant + 8)) ]; }
wait_until 100 fini || echec "the check did not run on COM1"
sleep 1
# Its last two settings: DTR raised and RTS dropped, in either order, as the switches show.
[ "$(grep "^ioctl $f/com1 TIOCMBI[SC]" "$travail/journal" | tail -n 2 | sort | tr '\n' ' ')" = \
    "ioctl $f/com1 TIOCMBIC 0x4 ioctl $f/com1 TIOCMBIS 0x2 " ] ||
    echec "COM1's outputs are not back to DTR on, RTS off"
window_shown || echec "the panel is gone"
echo "kernel backend: asked first; declined moved nothing; accepted ran and put DTR back on"
