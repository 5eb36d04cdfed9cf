#!/usr/bin/env bash
# The real program on a remote serial port, under a private X server: `panneau-ports
# --ports=kernel --trace --com1=rfc2217://127.0.0.1:PORT`, the port served by the test's RFC 2217
# server (pyserial's port manager over a fake port with the serial loopback plug, started here on
# a free port and stopped here). DTR then "Acquisition" lights DSR, DCD and RI; the server killed
# mid-run is told once, on standard error and in one message box, while the window keeps
# answering; started again on the same port, the next clicks work again. Live mode follows the
# remote lines. Servers that misbehave (silent, garbage, closing at once, refusing COM-PORT-OPTION)
# are each told once, and a silent one never holds the window up.
# Usage: e2e_remote.sh PROGRAM SERVER_SCRIPT
# Exit status 77 (skipped) when Xvfb, xdotool, imagemagick or python3-serial is missing.
set -euo pipefail

programme=${1:?usage: e2e_remote.sh PROGRAM SERVER_SCRIPT}
serveur=${2:?usage: e2e_remote.sh PROGRAM SERVER_SCRIPT}

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool import convert timeout
/usr/bin/python3 -c 'import serial.rfc2217' 2>/dev/null || {
    echo "SKIP: python3-serial is not installed"
    exit 77
}

travail=$(mktemp -d)
panneau_pid=""
serveur_pid=""
arreter_serveur() {
    if [ -n "$serveur_pid" ]; then
        kill "$serveur_pid" 2>/dev/null || true
        wait "$serveur_pid" 2>/dev/null || true
        serveur_pid=""
    fi
}
trap 'arreter_serveur; clean_up' EXIT
trap 'exit 130' INT TERM

echec() {
    echo "FAIL: $*"
    show_streams sortie "sortie:" erreurs "erreurs:"
    exit 1
}

# Starts the server on port $1 (0: a free one), in mode $2 (serve by default); sets $port.
demarrer_serveur() {
    rm -f "$travail/port"
    # Its standard input stays open as long as the test's end of the pipe: it ends with the test.
    /usr/bin/python3 "$serveur" --port="$1" --mode="${2:-serve}" <"$travail/entree" >"$travail/port" &
    serveur_pid=$!
    wait_until 100 test -s "$travail/port" || echec "the RFC 2217 server gave no port"
    port=$(head -n 1 "$travail/port")
}
mkfifo "$travail/entree"
exec 5<>"$travail/entree"
demarrer_serveur 0
url="rfc2217://127.0.0.1:$port"

# The wiring check on the remote port, from the command line: the plug found, each pattern given
# the time a server that reads the port about once a second needs.
"$programme" --ports=kernel --com1="$url" --check-wiring=com1 --expect=serial-loop-a --yes \
    >"$travail/sortie" 2>"$travail/erreurs" || echec "the wiring check of $url ended with status $?"
grep -qF "Câblage de com1 (4 motifs, 3 lectures par motif, 1200 ms d'attente par motif)" \
    "$travail/sortie" || echec "the wiring check of $url did not wait for the server"
grep -qxF "Conforme à la fiche serial-loop-a." "$travail/sortie" ||
    echec "the wiring check of $url did not find the loopback plug"

demarrer_xvfb || echec "no X server"

export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME=$travail/config
timeout 120 "$programme" --ports=kernel --trace --com1="$url" \
    >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!
wait_until 200 window_visible || echec "no window titled 'DLL pour piloter...' on $DISPLAY"

trace_dit() { grep -qxF -- "$1" "$travail/sortie"; }
lignes() { wc -l <"$travail/sortie"; }
trace_atteint() { [ "$(lignes)" -ge "$1" ]; }
# Clicks at ($1, $2) and waits until the trace has $3 more lines.
cliquer() {
    local avant
    avant=$(lignes)
    click_at "$1" "$2"
    wait_until 100 trace_atteint $((avant + $3)) || echec "no trace after the click at $1, $2"
}
# The title of the failures' message box.
readonly titre_boite="Accès aux ports impossible"
couleur() {
    convert "$travail/ecran.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'
}
# lampes CTS DSR RI DCD: the serial lamps on the screen are these colours.
lampes() {
    import -window root "$travail/ecran.png"
    local nom x attendu obtenu
    for lampe in "CTS 305 $1" "DSR 349 $2" "RI 389 $3" "DCD 429 $4"; do
        read -r nom x attendu <<<"$lampe"
        obtenu=$(couleur "$x" 124)
        [ "$obtenu" = "$attendu" ] || echec "lamp $nom is $obtenu, wanted $attendu"
    done
}
vert='#00FF00'
gris='#C0C0C0'
dtr=(206 148)
rts=(246 148)
acquisition_serie=(371 182)
# The RTS switch shows on (the lower half of its rocker dark).
rts_on() {
    import -window root "$travail/ecran.png"
    [ "$(couleur 246 160)" = '#707070' ]
}

# DTR on: a new connection puts the lines back as the switches show (off), then DTR goes out.
cliquer "${dtr[@]}" 2
trace_dit 'SORTIE(0x01, 0x3FC)' || echec "DTR did not go out"
cliquer "${acquisition_serie[@]}" 4
trace_dit 'DCD(0x3FE) -> 0x00' || echec "the acquisition did not read DCD asserted"
lampes "$gris" "$vert" "$vert" "$vert"
cp "$travail/ecran.png" "${PANNEAU_SCREENSHOT:-/dev/null}" 2>/dev/null || true

# The server goes away: told once, whatever the clicks that follow.
arreter_serveur
cliquer "${dtr[@]}" 1
close_message_box "$titre_boite"
cliquer "${acquisition_serie[@]}" 1
cliquer "${dtr[@]}" 1
window_visible "the program" || echec "the window is gone"
told=$(grep -c "^panneau-ports: .*$url" "$travail/erreurs" || true)
[ "$told" -eq 1 ] || echec "the server's absence was told $told times, wanted once"
grep -q "refuse la connexion" "$travail/erreurs" || echec "the refusal was not said as such"
message_box_shown "$titre_boite" >/dev/null && echec "a second message box came"
grep -qF "SORTIE(0x00, 0x3FC) -> erreur : SORTIE 0x3FC : $url : " "$travail/sortie" ||
    echec "the trace does not name the URL of the failed operation"

# Back on the same port: the next operation connects again. DTR is on as the switches show.
demarrer_serveur "$port"
cliquer "${acquisition_serie[@]}" 4
trace_dit "SORTIE(0x01, 0x3FC) : rétablissement après l'ouverture" ||
    echec "the new connection did not put DTR back"
lampes "$gris" "$vert" "$vert" "$vert"
[ "$(without_root_notices "$travail/erreurs" | grep -c '^panneau-ports: ')" -eq 1 ] ||
    echec "another failure was told"

# Live mode: the lamps follow the remote lines with no click on "Acquisition" (the server's state
# asked every 20 ms through the port's device work).
kill "$panneau_pid" 2>/dev/null || true
wait "$panneau_pid" 2>/dev/null || true
timeout 60 "$programme" --ports=kernel --live --com1="$url" >"$travail/sortie" 2>"$travail/erreurs" &
panneau_pid=$!
wait_until 200 window_visible || echec "no window in live mode"
# --live follows LPT1 too, which has no device here: told in a box, closed first.
close_message_box "$titre_boite"
# DSR and DCD are $1.
dsr_dcd() {
    import -window root "$travail/ecran.png"
    [ "$(couleur 349 124)" = "$1" ] && [ "$(couleur 429 124)" = "$1" ]
}
# The first look: DTR off (the new connection put it back as the switch shows).
wait_until 100 dsr_dcd "$gris" || echec "live mode did not show DSR and DCD off"
click_at "${dtr[@]}"
wait_until 100 dsr_dcd "$vert" || echec "live mode did not light DSR and DCD after DTR"
grep -q "^panneau-ports: .*$url" "$travail/erreurs" && echec "live mode told a failure of $url"

# Servers that misbehave: each is told once, and the window goes on answering meanwhile: while a
# silent server holds the first click (1.5 s), the next switch flips at once, before anything is
# told.
for mode in silent garbage close refuse; do
    kill "$panneau_pid" 2>/dev/null || true
    wait "$panneau_pid" 2>/dev/null || true
    arreter_serveur
    demarrer_serveur 0 "$mode"
    url="rfc2217://127.0.0.1:$port"
    timeout 60 "$programme" --ports=kernel --com1="$url" >"$travail/sortie" 2>"$travail/erreurs" &
    panneau_pid=$!
    wait_until 200 window_visible || echec "no window ($mode server)"
    click_at "${dtr[@]}"
    click_at "${rts[@]}"
    if [ "$mode" = silent ]; then
        wait_until 50 rts_on || echec "RTS did not flip while the silent server held DTR's write"
        grep -q "^panneau-ports: .*$url" "$travail/erreurs" &&
            echec "the window waited for the silent server before taking the next click"
    fi
    close_message_box "$titre_boite"
    click_at "${acquisition_serie[@]}"
    sleep 2
    window_visible "the program" || echec "the window is gone ($mode server)"
    told=$(grep -c "^panneau-ports: .*$url" "$travail/erreurs" || true)
    [ "$told" -eq 1 ] || echec "the $mode server was told $told times, wanted once"
    echo "$mode server: $(grep "^panneau-ports: .*$url" "$travail/erreurs" | sed 's/^panneau-ports: //; s/ : \(.*\)\. .*/ : \1./')"
done
echo "PASS: the wiring check of a remote port, DTR and the lamps on a remote port, the server's absence told once, taken up again, live mode, misbehaving servers told once"
