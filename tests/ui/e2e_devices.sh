#!/usr/bin/env bash
# The real program on the kernel-driver backend when its devices misbehave, under a private X
# server, with the preloaded stand-in (its control file makes a call slow, fail once, a file hang
# up, a lock held):
# - a tty whose driver takes seconds per call: the window still takes clicks at once, another
#   port's writes reach their device meanwhile, and "Quitter" ends the program promptly;
# - a hung-up tty: the next click closes it, opens it again and puts DTR and RTS back before its
#   own write, traced as such, and nothing is told;
# - a transient error: told once, the file kept (no open, so no DTR/RTS pulse);
# - a parallel port whose advisory lock another program holds: told, and written all the same;
# - COM1's device path is not UTF-8: it is opened by its bytes.
# Usage: e2e_devices.sh PROGRAM STAND_IN_LIBRARY
# Exit status 77 (skipped) when Xvfb or xdotool is missing.
set -euo pipefail

programme=${1:?usage: e2e_devices.sh PROGRAM STAND_IN_LIBRARY}
factice=${2:?usage: e2e_devices.sh PROGRAM STAND_IN_LIBRARY}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool xdpyinfo timeout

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
# COM1's path is not UTF-8 (a Latin-1 "é"): the program must open it by its very bytes.
c1="$f/com"$'\xe9'"1"
export PANNEAU_FAKE_SERIAL="$c1:$f/com2:$f/com3"
export PANNEAU_FAKE_PARALLEL="$f/lpt1:$f/lpt2:$f/lpt3"
export PANNEAU_FAKE_LOG="$travail/journal"
export PANNEAU_FAKE_CONTROL="$travail/commandes"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export QT_QPA_PLATFORM=xcb

# Where the controls lie: client area (115, 48); Frame1 (64, 20); Frame2 (64, 164).
dtr=(206 148)
rts=(246 148)
d0=(494 448)
d1=(454 448)
acquisition_serie=(371 182)
quitter=(190 39)

lancer() {
    : >"$travail/journal"
    : >"$travail/sortie"
    : >"$travail/erreurs"
    LD_PRELOAD="$factice" timeout 90 "$programme" --ports=kernel --trace \
        --com1="$c1" --com2="$f/com2" --com3="$f/com3" \
        --lpt1="$f/lpt1" --lpt2="$f/lpt2" --lpt3="$f/lpt3" \
        >"$travail/sortie" 2>"$travail/erreurs" &
    panneau_pid=$!
    wait_until 300 window_visible || echec "no window"
}
journal_dit() { grep -qxF -- "$1" "$travail/journal"; }
trace_dit() { grep -qxF -- "$1" "$travail/sortie"; }

# Clicks "Quitter"; the program must end within $1 seconds, with status 0.
quitter_en() {
    local statut=0
    click_at "${quitter[@]}"
    wait_until $(($1 * 10)) eval '! kill -0 "$panneau_pid" 2>/dev/null' ||
        echec "still running $1 s after the click on Quitter"
    wait "$panneau_pid" || statut=$?
    panneau_pid=""
    [ "$statut" -eq 0 ] || echec "exit status $statut after Quitter"
}

# 1. A tty that takes 8 s per call, from the start: the start-up's restore of DTR and RTS is
# under way when the clicks come.
echo "slow $c1 8000" >"$travail/commandes"
lancer
# The stand-in logs a slow call once it has slept: the open is logged, the restore is asleep.
wait_until 100 journal_dit "open $c1" || echec "the serial device never opened the tty"
click_at "${acquisition_serie[@]}"
click_at "${d0[@]}"
click_at "${d1[@]}"
wait_until 50 journal_dit "ioctl $f/lpt1 PPWDATA 0x3" ||
    echec "the parallel port's writes waited for the blocked tty"
journal_dit "slept $c1" && echec "the tty answered too soon for the test to mean anything"
debut=$(date +%s%N)
quitter_en 5
echo "slow tty: LPT1 written while COM1 was blocked; Quitter ended the program in" \
    "$((($(date +%s%N) - debut) / 1000000)) ms"

# 2. A tty hung up by the kernel: the next click reopens it within the same operation.
: >"$travail/commandes"
lancer
click_at "${dtr[@]}"
wait_until 100 trace_dit "SORTIE(0x01, 0x3FC)" || echec "no trace of DTR on"
echo "hangup $c1" >>"$travail/commandes"
avant=$(wc -l <"$travail/journal")
click_at "${rts[@]}"
wait_until 100 trace_dit "SORTIE(0x03, 0x3FC)" || echec "no trace of RTS on after the hang-up"
attendu="ioctl $c1 TIOCMBIS 0x6
close $c1
open $c1
flock $c1
ioctl $c1 TIOCMBIS 0x6
ioctl $c1 TIOCMBIS 0x6"
vu=$(tail -n +$((avant + 1)) "$travail/journal")
[ "$vu" = "$attendu" ] || echec "after the hang-up the stand-in saw:"$'\n'"$vu"$'\n'"wanted:"$'\n'"$attendu"
trace_dit "SORTIE(0x03, 0x3FC) : rétablissement après l'ouverture" || echec "the restore is not traced"
grep -q 'Impossible' "$travail/erreurs" && echec "the hang-up was told"
echo "hung-up tty: closed, opened again, DTR and RTS put back, then written, nothing told"

# 3. A transient error: told once, the file kept.
echo "fail $c1 110" >>"$travail/commandes"
ouvertures=$(grep -c "^open $c1\$" "$travail/journal")
click_at "${acquisition_serie[@]}"
wait_until 100 grep -q 'Connection timed out' "$travail/erreurs" || echec "the transient error was not told"
close_message_box "Accès aux ports impossible"
click_at "${acquisition_serie[@]}"
wait_until 100 trace_dit "DCD(0x3FE) -> 0x00" || echec "no acquisition after the transient error"
[ "$(grep -c "^open $c1\$" "$travail/journal")" -eq "$ouvertures" ] ||
    echec "the transient error made the tty open again"
echo "transient error: told, the tty kept open"

# 4. Another program holds LPT1's advisory lock: told who, and the write goes through.
echo "lock $f/lpt1" >>"$travail/commandes"
click_at "${d0[@]}"
wait_until 100 journal_dit "ioctl $f/lpt1 PPWDATA 0x1" || echec "the shared parallel port was not written"
wait_until 100 grep -q "lpt1 est aussi utilisé par" "$travail/erreurs" || echec "the shared device was not told"
close_message_box "Accès aux ports impossible"
quitter_en 5
echo "PASS: slow, hung-up, flaky and shared devices"
