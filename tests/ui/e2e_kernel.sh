#!/usr/bin/env bash
# The real program on the kernel-driver backend, under a private X server: `panneau-ports
# --ports=kernel --trace` on fake device paths, answered by a preloaded stand-in for the tty and
# ppdev drivers whose devices carry the loopback plugs. Clicks on DTR, RTS, INIT, D0 and both
# "Acquisition" buttons must light the lamps the plugs predict, each operation must cost one
# ioctl per line it reads or sets (plus the one claim of the parallel port), and no device may be
# opened again per click. Prints the counts it saw.
# Usage: e2e_kernel.sh PROGRAM STAND_IN_LIBRARY
# Exit status 77 (skipped) when Xvfb, xdotool or imagemagick is missing.
set -euo pipefail

programme=${1:?usage: e2e_kernel.sh PROGRAM STAND_IN_LIBRARY}
factice=${2:?usage: e2e_kernel.sh PROGRAM STAND_IN_LIBRARY}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool import convert timeout

travail=$(mktemp -d)
panneau_pid=""
clean_up_on_exit

echec() {
    echo "FAIL: $*"
    show_streams sortie "sortie:" erreurs "erreurs:" journal "journal:"
    exit 1
}

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$travail/ecran" \
    >"$travail/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_until 100 test -s "$travail/ecran" || echec "Xvfb gave no display number: $(cat "$travail/xvfb.log")"
DISPLAY=:$(head -n 1 "$travail/ecran")
export DISPLAY
wait_until 100 timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1 || echec "no X server on $DISPLAY"

# Six fake devices: none of them exists, the stand-in answers for all.
f=$travail/dev
export PANNEAU_FAKE_SERIAL="$f/com1:$f/com2:$f/com3"
export PANNEAU_FAKE_PARALLEL="$f/lpt1:$f/lpt2:$f/lpt3"
export PANNEAU_FAKE_LOG="$travail/journal"
: >"$travail/journal"
# A sanitized program checks that its runtime comes first; the stand-in comes before it.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export QT_QPA_PLATFORM=xcb
LD_PRELOAD="$factice" timeout 90 "$programme" --ports=kernel --trace \
    --com1="$f/com1" --com2="$f/com2" --com3="$f/com3" \
    --lpt1="$f/lpt1" --lpt2="$f/lpt2" --lpt3="$f/lpt3" \
    >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!

wait_until 200 window_visible || echec "no window titled 'DLL pour piloter...' on $DISPLAY"
wait_until 100 grep -qx 'PortOpen = true' "$travail/sortie" || echec "no start-up lines"
grep -q 'impossible\|Impossible' "$travail/erreurs" && echec "start-up failed to open the device"
if [ "$(id -u)" -eq 0 ]; then
    # Run as root (CI): told once that the kernel's drivers need no root.
    [ "$(grep -c "n'a pas besoin de root" "$travail/erreurs")" -eq 1 ] ||
        echec "root was not told exactly once that --ports=kernel does not need it"
fi

lignes() { wc -l <"$1"; }
# The trace has at least $1 lines.
trace_atteint() { [ "$(lignes "$travail/sortie")" -ge "$1" ]; }

# Clicks at ($1, $2) and waits until the trace has $3 more lines. Prints what the stand-in saw
# meanwhile.
cliquer() {
    local x=$1 y=$2 de_plus=$3
    local avant journal_avant
    avant=$(lignes "$travail/sortie")
    journal_avant=$(lignes "$travail/journal")
    click_at "$x" "$y"
    wait_until 100 trace_atteint $((avant + de_plus)) || echec "no trace after the click at $x, $y"
    # Any stray call would follow at once.
    sleep 0.3
    tail -n +$((journal_avant + 1)) "$travail/journal" >"$travail/vu"
}

# vu KIND COUNT: the last click made exactly COUNT stand-in calls of KIND (open, ioctl, close).
compter() {
    grep -c "^$1 " "$travail/vu" || true
}
attendu_vu() {
    local quoi=$1
    shift
    local attendu
    attendu=$(printf '%s\n' "$@")
    [ "$(cat "$travail/vu")" = "$attendu" ] ||
        echec "$quoi: the stand-in saw:"$'\n'"$(cat "$travail/vu")"$'\n'"wanted:"$'\n'"$attendu"
    printf '%-28s %d open, %d ioctl: %s\n' "$quoi" "$(compter open)" "$(compter ioctl)" \
        "$(sed "s|$f/||" "$travail/vu" | paste -s -d ';')"
}

# Where the controls lie: client area (115, 48); Frame1 (64, 20); Frame2 (64, 164).
dtr=(206 148)
rts=(246 148)
init=(282 280)
d0=(494 448)
acquisition_serie=(371 182)
acquisition_parallele=(499 338)

echo "calls per operation (open and ioctl as the stand-in saw them):"
# Opening a tty raises DTR and RTS: each open puts them back at once to what the switches show.
wait_until 100 grep -qx "ioctl $f/com1 TIOCMBIC 0x6" "$travail/journal" ||
    echec "the serial device's open at start-up did not bring DTR and RTS back down"
cliquer "${dtr[@]}" 2
attendu_vu "DTR on (first use)" "open $f/com1" "flock $f/com1" "ioctl $f/com1 TIOCMBIS 0x2" "ioctl $f/com1 TIOCMBIC 0x4" \
    "ioctl $f/com1 TIOCMBIS 0x2" "ioctl $f/com1 TIOCMBIC 0x4"
cliquer "${rts[@]}" 1
attendu_vu "RTS on" "ioctl $f/com1 TIOCMBIS 0x6"
# A fresh claim loads 0x0C: the control register is put back to what its switches show.
cliquer "${init[@]}" 2
attendu_vu "INIT on (first use)" "open $f/lpt1" "flock $f/lpt1" "ioctl $f/lpt1 PPCLAIM" "ioctl $f/lpt1 PPWCONTROL 0x4" \
    "ioctl $f/lpt1 PPWCONTROL 0x4"
cliquer "${d0[@]}" 1
attendu_vu "D0 on" "ioctl $f/lpt1 PPWDATA 0x1"
cliquer "${acquisition_serie[@]}" 4
attendu_vu "serial acquisition" "ioctl $f/com1 TIOCMGET" "ioctl $f/com1 TIOCMGET" \
    "ioctl $f/com1 TIOCMGET" "ioctl $f/com1 TIOCMGET"
cliquer "${acquisition_parallele[@]}" 1
attendu_vu "parallel acquisition" "ioctl $f/lpt1 PPRSTATUS"

# The lamps, read from the screen: the plugs loop DTR to DSR, RI, DCD and RTS to CTS; INIT to
# ACK, D0 to ERROR, STROBE and AUTO FEED (high while their switches are off) to SELECT and
# PAPER; SELECT IN, high while its switch is off, keeps BUSY* grey.
import -window root "$travail/ecran.png"
couleur() {
    convert "$travail/ecran.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'
}
vert='#00FF00'
gris='#C0C0C0'
for lampe in "CTS 305 124 $vert" "DSR 349 124 $vert" "RI 389 124 $vert" "DCD 429 124 $vert" \
    "ERROR 417 276 $vert" "SELECT 457 276 $vert" "PAPER 501 276 $vert" "ACK 545 276 $vert" \
    "BUSY* 585 276 $gris"; do
    read -r nom x y attendu <<<"$lampe"
    obtenu=$(couleur "$x" "$y")
    [ "$obtenu" = "$attendu" ] || echec "lamp $nom at $x, $y is $obtenu, wanted $attendu"
done

# Clicks again: still one ioctl per line set, no device opened again.
cliquer "${dtr[@]}" 1
attendu_vu "DTR off" "ioctl $f/com1 TIOCMBIS 0x4" "ioctl $f/com1 TIOCMBIC 0x2"
cliquer "${rts[@]}" 1
attendu_vu "RTS off" "ioctl $f/com1 TIOCMBIC 0x6"
cliquer "${d0[@]}" 1
attendu_vu "D0 off" "ioctl $f/lpt1 PPWDATA 0x0"
cliquer "${acquisition_serie[@]}" 4
cliquer "${acquisition_parallele[@]}" 1

attendu_trace="PortOpen -> false
PortOpen = true
SORTIE(0x00, 0x3FC) : rétablissement après l'ouverture
SORTIE(0x01, 0x3FC) : rétablissement après l'ouverture
SORTIE(0x01, 0x3FC)
SORTIE(0x03, 0x3FC)
SORTIE(0x04, 0x37A) : rétablissement après la réservation
SORTIE(0x04, 0x37A)
SORTIE(0x01, 0x378)
CTS(0x3FE) -> 0x00
DSR(0x3FE) -> 0x00
RI(0x3FE) -> 0x00
DCD(0x3FE) -> 0x00
ENTREE(0x379) -> 0x0078
SORTIE(0x02, 0x3FC)
SORTIE(0x00, 0x3FC)
SORTIE(0x00, 0x378)
CTS(0x3FE) -> 0x01
DSR(0x3FE) -> 0x01
RI(0x3FE) -> 0x01
DCD(0x3FE) -> 0x01
ENTREE(0x379) -> 0x0070"
[ "$(cat "$travail/sortie")" = "$attendu_trace" ] || {
    echo "wanted:"
    echo "$attendu_trace"
    echec "the trace differs"
}

ouvertures=$(grep -c '^open ' "$travail/journal")
ioctls=$(grep -c '^ioctl ' "$travail/journal")
echo "whole run: $ouvertures opens ($(grep '^open ' "$travail/journal" | sed 's|.*/||' | sort |
    uniq -c | awk '{print $2 " " $1 "x"}' | paste -s -d ' ')), $ioctls ioctls, \
$(grep -c TIOCMSET "$travail/journal" || true) TIOCMSET"
[ "$ouvertures" -eq 3 ] || echec "$ouvertures opens in the run, wanted 3 (com1 by the serial device and by the line access, lpt1)"
grep -q TIOCMSET "$travail/journal" && echec "TIOCMSET used"
without_root_notices "$travail/erreurs" | grep -q 'panneau-ports:' && echec "a failure was reported"
echo "PASS: the loopback plugs' lamps through the stand-in, one ioctl per line, no reopening"
