#!/usr/bin/env bash
# The real program in live mode (--live) on the kernel-driver backend, under a private X server,
# with the preloaded stand-in: COM1's lines followed on the driver's events (TIOCMIWAIT on a
# second descriptor of the same file), its lamps changing with no click, a pulse counted, each
# change traced as live; "Quitter" ends the program promptly while the wait is blocked.
# Usage: e2e_live.sh PROGRAM STAND_IN_LIBRARY
# Exit status 77 (skipped) when Xvfb, xdotool or import is missing.
set -euo pipefail

programme=${1:?usage: e2e_live.sh PROGRAM STAND_IN_LIBRARY}
factice=${2:?usage: e2e_live.sh PROGRAM STAND_IN_LIBRARY}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool xdpyinfo import timeout

travail=$(mktemp -d)
panneau_pid=""
clean_up_on_exit

echec() {
    echo "FAIL: $*"
    show_streams sortie "trace:" erreurs "erreurs:" journal "journal:"
    exit 1
}

demarrer_xvfb || echec "no X server"

f=$travail/dev
export PANNEAU_FAKE_SERIAL="$f/com1:$f/com2:$f/com3"
export PANNEAU_FAKE_PARALLEL="$f/lpt1:$f/lpt2:$f/lpt3"
export PANNEAU_FAKE_LOG="$travail/journal"
export PANNEAU_FAKE_CONTROL="$travail/commandes"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export QT_QPA_PLATFORM=xcb

# Shape2(0), CTS's lamp: the centre of its circle on the screen; "Quitter" on the menu bar.
cts=(305 124)
quitter=(190 39)

journal_dit() { grep -qxF -- "$1" "$travail/journal"; }
trace_dit() { grep -qxF -- "$1" "$travail/sortie"; }
# The colour of the screen's pixel at $1, $2, as "R,G,B".
pixel() {
    import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p' | head -n 1
}
# The number of TIOCMIWAIT calls COM1 saw.
attentes() { grep -c "^ioctl $f/com1 TIOCMIWAIT\$" "$travail/journal" || true; }

: >"$travail/commandes"
: >"$travail/journal"
LD_PRELOAD="$factice" timeout 90 "$programme" --ports=kernel --live --trace \
    --com1="$f/com1" --com2="$f/com2" --com3="$f/com3" \
    --lpt1="$f/lpt1" --lpt2="$f/lpt2" --lpt3="$f/lpt3" \
    >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!
wait_until 300 window_visible || echec "no window"
wait_until 100 journal_dit "dup $f/com1" || echec "live mode did not take a second descriptor of COM1"
wait_until 100 eval '[ "$(attentes)" -ge 1 ]' || echec "live mode does not wait for COM1's lines"
avant=$(pixel "${cts[@]}")
[ "$avant" = "192,192,192" ] || echec "CTS's lamp shows $avant before any change"

echo "cts $f/com1 1" >>"$travail/commandes"
wait_until 100 trace_dit "CTS(0x3FE) -> 0x00 : en continu, 1 changement" ||
    echec "the change of CTS was not traced as live"
wait_until 50 eval '[ "$(pixel "${cts[@]}")" = "0,255,0" ]' ||
    echec "CTS's lamp did not light up with no click (it shows $(pixel "${cts[@]}"))"
# A picture of the window for whoever runs the test by hand.
[ -z "${PANNEAU_SCREENSHOT:-}" ] || import -window root "$PANNEAU_SCREENSHOT" 2>/dev/null || true

echo "pulse $f/com1 256" >>"$travail/commandes"  # TIOCM_DSR
wait_until 100 trace_dit "DSR(0x3FE) -> 0x01 : en continu, 2 changements" ||
    echec "the pulse on DSR was not counted"
echo "lamps followed with no click; a pulse counted; traced as live"

# "Quitter" while the wait is blocked in the driver.
wait_until 100 eval '[ "$(attentes)" -ge 3 ]' || echec "live mode does not wait again"
debut=$(date +%s%N)
click_at "${quitter[@]}"
wait_until 50 eval '! kill -0 "$panneau_pid" 2>/dev/null' ||
    echec "still running 5 s after the click on Quitter"
statut=0
wait "$panneau_pid" || statut=$?
panneau_pid=""
[ "$statut" -eq 0 ] || echec "exit status $statut after Quitter"
echo "Quitter ended the program in $((($(date +%s%N) - debut) / 1000000)) ms while COM1's wait blocked"
echo "PASS: live mode through the stand-in"
