#!/usr/bin/env bash
# The device behind a port button, chosen in the real window under a private X server and kept
# for the next run: `panneau-ports --ports=kernel` on fake devices answered by the preloaded
# stand-in, in a configuration folder of its own (XDG_CONFIG_HOME).
# - Run 1: a right click on "Com1", « Autre... », a path typed in: the serial device leaves the
#   old device for the new one at once, the line access closes the old one, nothing is written;
#   the next click on DTR reaches the new device.
# - Run 2, without --com1=: "Com1" is the remembered device (opened at start by the serial
#   device), and DTR reaches it. --list-ports says so; a --com1= on the command line wins and is
#   not kept.
# Usage: e2e_port_menu.sh PROGRAM STAND_IN_LIBRARY
# Exit status 77 (skipped) when Xvfb, xdotool or imagemagick is missing.
set -euo pipefail

programme=${1:?usage: e2e_port_menu.sh PROGRAM STAND_IN_LIBRARY}
factice=${2:?usage: e2e_port_menu.sh PROGRAM STAND_IN_LIBRARY}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool import timeout

travail=$(mktemp -d)
panneau_pid=""
clean_up_on_exit

echec() {
    echo "FAIL: $*"
    show_streams sortie "sortie:" erreurs "erreurs:" journal "journal:"
    exit 1
}

demarrer_xvfb || echec "no X server"

f=$travail/dev
mkdir -p "$f"
# The chosen device exists as a file (a remembered device that is absent is not taken back); the
# stand-in answers for it as for the others.
choisi=$f/usb-adaptateur
: >"$choisi"
export PANNEAU_FAKE_SERIAL="$f/com1:$f/com2:$f/com3:$choisi"
export PANNEAU_FAKE_PARALLEL="$f/lpt1:$f/lpt2:$f/lpt3"
export PANNEAU_FAKE_LOG="$travail/journal"
export XDG_CONFIG_HOME=$travail/config
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export QT_QPA_PLATFORM=xcb
: >"$travail/journal"

# Every button but those given as arguments ("com1") is named on the command line: no real
# device of this machine is ever opened.
lancer() {
    local options=() n
    for n in com1 com2 com3 lpt1 lpt2 lpt3; do
        [[ " $* " == *" $n "* ]] || options+=("--$n=$f/$n")
    done
    : >"$travail/sortie"
    LD_PRELOAD="$factice" timeout 90 "$programme" --ports=kernel --trace "${options[@]}" \
        >"$travail/sortie" 2>"$travail/erreurs" &
    panneau_pid=$!
    wait_until 200 window_visible || echec "no window"
    wait_until 100 grep -qx 'PortOpen = true' "$travail/sortie" || echec "no start-up lines"
}
arreter() {
    kill "$panneau_pid" 2>/dev/null || true
    wait "$panneau_pid" 2>/dev/null || true
    panneau_pid=""
}
lignes() { wc -l <"$1"; }
# What the stand-in saw since mark $1 (a line count of the journal).
depuis() { tail -n +$(($1 + 1)) "$travail/journal"; }

# Where the controls lie: client area (115, 48); Frame1 (64, 20); Option1 (340, 28, 61 x 17).
com1=(539 104)
dtr=(206 148)

# ---- Run 1: choose the device of Com1 from its context menu.
lancer
click_at "${dtr[@]}"
wait_until 100 grep -q "ioctl $f/com1 TIOCMBIS 0x2" "$travail/journal" || echec "DTR did not reach com1"
marque=$(lignes "$travail/journal")
traces=$(lignes "$travail/sortie")

timeout 10 xdotool mousemove --sync "${com1[@]}" || echec "the pointer did not reach Com1"
timeout 10 xdotool click 3
sleep 0.5
import -window root "$travail/menu.png"
# The last entry, « Autre... », then the path.
timeout 10 xdotool key Up Return
wait_until 100 timeout 5 xdotool search --onlyvisible --name '^Autre périphérique$' >/dev/null ||
    echec "no « Autre... » dialog"
sleep 0.3
timeout 10 xdotool key ctrl+a
timeout 10 xdotool type --delay 0 "$choisi"
import -window root "$travail/autre.png"
timeout 10 xdotool key Return
wait_until 100 grep -q "^open $choisi\$" "$travail/journal" ||
    echec "the serial device did not move to the chosen device"
sleep 0.3
vu=$(depuis "$marque")
[ "$(grep -c "^close $f/com1\$" <<<"$vu")" -eq 2 ] ||
    echec "the old device was not closed by both the serial device and the line access: $vu"
grep -q '^ioctl' <<<"$vu" && echec "choosing a device wrote to one: $vu"
[ "$(lignes "$travail/sortie")" -eq "$traces" ] || echec "choosing a device made port calls"
grep -q '^com1=.*usb-adaptateur' "$XDG_CONFIG_HOME/panneau-ports/panneau-ports.conf" ||
    echec "the choice was not kept: $(cat "$XDG_CONFIG_HOME/panneau-ports/panneau-ports.conf")"

marque=$(lignes "$travail/journal")
click_at "${dtr[@]}"
wait_until 100 grep -q "ioctl $choisi TIOCMBI" "$travail/journal" ||
    echec "the next click did not reach the chosen device: $(depuis "$marque")"
depuis "$marque" | grep -q "$f/com1" && echec "the next click reached the old device"
arreter

# ---- Run 2: Com1 not on the command line: the remembered device.
: >"$travail/journal"
lancer com1
wait_until 100 grep -q "^open $choisi\$" "$travail/journal" ||
    echec "the serial device did not open the remembered device at start"
click_at "${dtr[@]}"
wait_until 100 grep -q "ioctl $choisi TIOCMBIS 0x2" "$travail/journal" ||
    echec "DTR did not reach the remembered device"
arreter

# --list-ports shows it; the command line wins and is not kept.
liste() { "$programme" --list-ports "$@" | grep '^  Com1'; }
[ "$(liste)" = "  Com1  : $choisi (choix retenu)" ] || echec "--list-ports: $(liste)"
[ "$(liste --com1="$f/com3")" = "  Com1  : $f/com3 (ligne de commande)" ] ||
    echec "--list-ports --com1=: $(liste --com1="$f/com3")"
[ "$(liste)" = "  Com1  : $choisi (choix retenu)" ] || echec "the command line was kept"
# A remembered device that is gone falls back to the ports found (none is a fake one).
rm "$choisi"
liste | grep -q "$choisi" && echec "an absent remembered device was taken: $(liste)"

if [ -n "${PANNEAU_CAPTURES:-}" ]; then
    cp "$travail/menu.png" "$travail/autre.png" "$PANNEAU_CAPTURES/"
fi
echo "PASS: a device chosen by right click is used by the next click and comes back at the next run"
