#!/usr/bin/env bash
# The program's command line: --help, --version and --list-ports answer and end with status 0 (1
# when their output cannot be written); a bad option or argument ends with status 2 and a message
# on standard error, before any window opens.
# Usage: command_line.sh PROGRAM VERSION
set -euo pipefail

programme=${1:?usage: command_line.sh PROGRAM VERSION}
version=${2:?usage: command_line.sh PROGRAM VERSION}

travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
# A configuration folder of its own: no device remembered by anyone's earlier runs.
export XDG_CONFIG_HOME=$travail/config

# Were a window to open, the program would wait in its event loop: `timeout` ends it with 124.
export QT_QPA_PLATFORM=offscreen

echecs=0
# lancer NAME EXPECTED_STATUS ARGUMENT...: runs the program, keeps its two streams.
lancer() {
    local nom=$1 attendu=$2
    shift 2
    local statut=0
    timeout 20 "$programme" "$@" >"$travail/sortie" 2>"$travail/erreurs" || statut=$?
    if [ "$statut" -ne "$attendu" ]; then
        echo "FAIL: $nom: status $statut, wanted $attendu"
        cat "$travail/sortie" "$travail/erreurs"
        echecs=$((echecs + 1))
        return 1
    fi
}
verifier() {
    local nom=$1
    shift
    if ! "$@"; then
        echo "FAIL: $nom"
        echo "--- standard output:"
        cat "$travail/sortie"
        echo "--- standard error:"
        cat "$travail/erreurs"
        echecs=$((echecs + 1))
    fi
}

for aide in --help -h; do
    if lancer "$aide" 0 "$aide"; then
        verifier "$aide prints the usage" grep -q '^Usage : panneau-ports' "$travail/sortie"
        verifier "$aide names --trace" grep -q -- '--trace' "$travail/sortie"
        verifier "$aide names --live" grep -q -- '--live' "$travail/sortie"
        verifier "$aide names remote ports" grep -q -F -- 'rfc2217://HÔTE:PORT' "$travail/sortie"
        verifier "$aide names --ca" grep -q -- '--ca=FICHIER' "$travail/sortie"
        verifier "$aide writes no error" test ! -s "$travail/erreurs"
        # The raw-I/O right goes on panneau-ports-io, never on the window program.
        verifier "$aide names panneau-ports-io by its real path" grep -q -F \
            "sudo setcap cap_sys_rawio+ep $(dirname "$(readlink -f "$programme")")/panneau-ports-io" \
            "$travail/sortie"
        verifier "$aide names no path it does not know" bash -c '! grep -q -F ".../" "$1"' _ "$travail/sortie"
        verifier "$aide gives the right to no other program" \
            bash -c '! tr "\n" " " <"$1" | grep -E -q "cap_sys_rawio\+ep +[^ ]*panneau-ports([^-]|$)"' \
            _ "$travail/sortie"
    fi
done

if lancer --version 0 --version; then
    verifier "--version prints the version" test "$(cat "$travail/sortie")" = "panneau-ports $version"
    verifier "--version writes no error" test ! -s "$travail/erreurs"
fi

for mauvais in --bogus -x extra --ports=nulle-part; do
    if lancer "$mauvais" 2 "$mauvais"; then
        verifier "$mauvais is named on standard error" \
            grep -q -F -- "${mauvais#--ports=}" "$travail/erreurs"
        verifier "$mauvais writes nothing on standard output" test ! -s "$travail/sortie"
    fi
done

# Device options: an empty value, one given twice, or one without its value; a remote port's URL
# that is malformed or given to a parallel port; --ca without its file.
for mauvais in "--com1=" "--lpt2=/dev/parport0 --lpt2=/dev/parport1" "--com3" \
    "--com1=rfc2217://::1:2000" "--lpt1=rfc2217://banc:2000" "--com2=rfc2217s://banc" "--ca="; do
    # shellcheck disable=SC2086
    if lancer "$mauvais" 2 $mauvais; then
        verifier "$mauvais is explained on standard error" \
            grep -q -E -- '--(com1|lpt1|lpt2|com2|com3|ca)' "$travail/erreurs"
        verifier "$mauvais writes nothing on standard output" test ! -s "$travail/sortie"
    fi
done

# --list-ports: the serial ports, the parallel ports (or the modules to load), then the device
# each button would open, and status 0, with any backend; it opens no device, not even this
# machine's console tty, and never gives a console to a button.
for ports in bench kernel; do
    if lancer "--list-ports --ports=$ports" 0 --list-ports --ports="$ports"; then
        verifier "--list-ports lists serial ports" \
            grep -q -z -P '(^|\n)Ports série :\n(  /dev/[^\n]+ : [^\n]+\n)*(  aucun\n)?Ports parallèles :' \
            "$travail/sortie"
        verifier "--list-ports lists parallel ports or says which modules to load" \
            grep -q -E '^  (/dev/[^ ]+ : port parallèle|aucun : .*modprobe -a parport_pc ppdev)' \
            "$travail/sortie"
        for bouton in 'Com1  ' 'Com 2 ' 'Com 3 ' 'LPT1  ' 'LPT2  ' 'LPT3  '; do
            verifier "--list-ports shows what $bouton would open" \
                grep -q -E "^  $bouton: (/dev/.* \((trouvé|choix retenu|ligne de commande)\)|aucun périphérique)\$" \
                "$travail/sortie"
        done
        verifier "--list-ports writes no error" test ! -s "$travail/erreurs"
        # Each active console the list shows is marked, and no button gets it.
        for console in $(awk '{print $1}' /proc/consoles 2>/dev/null); do
            if grep -q "^  /dev/$console : " "$travail/sortie"; then
                verifier "--list-ports marks console $console" \
                    grep -q "^  /dev/$console : .*console du système" "$travail/sortie"
                verifier "no button gets console $console" \
                    bash -c '! grep -q -E "^  (Com|LPT).*: /dev/$1 " "$2"' _ "$console" "$travail/sortie"
            fi
        done
    fi
done
# A device named on the command line shows as such.
if lancer "--list-ports --com2=" 0 --list-ports --com2=/dev/pts/panneau-essai; then
    verifier "--list-ports shows the command line's device" \
        grep -q -x '  Com 2 : /dev/pts/panneau-essai (ligne de commande)' "$travail/sortie"
fi
if command -v strace >/dev/null 2>&1; then
    strace -f -qq -e trace=open,openat,openat2 -o "$travail/appels" \
        "$programme" --list-ports >/dev/null 2>&1 || true
    # Folders (/dev/serial/by-id) are read; no device file is opened.
    verifier "--list-ports opens no device" \
        test -z "$(grep -E '"/dev/(tty|parport|serial)' "$travail/appels" | grep -v O_DIRECTORY)"
fi

# A console named on the command line is opened all the same, with one warning, said before the
# window opens (here no display can be opened: the program ends there, having opened nothing).
statut=0
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$programme" --ports=kernel \
    --com1=/dev/console --com3=/dev/console >"$travail/sortie" 2>"$travail/erreurs" || statut=$?
verifier "a console named twice is warned of once" \
    test "$(grep -c 'est une console du système (console)' "$travail/erreurs")" -eq 1
verifier "the warning names the option" grep -q -- '--com1= la nomme' "$travail/erreurs"

# Output that cannot be written: status 1 and a word on standard error, as GNU tools do.
for option in --help --version --list-ports; do
    statut=0
    timeout 20 "$programme" "$option" >/dev/full 2>"$travail/erreurs" || statut=$?
    if [ "$statut" -ne 1 ]; then
        echo "FAIL: $option >/dev/full: status $statut, wanted 1"
        echecs=$((echecs + 1))
    else
        verifier "$option >/dev/full says why" grep -q 'sortie standard' "$travail/erreurs"
    fi
done

if [ "$echecs" -ne 0 ]; then
    echo "$echecs check(s) failed"
    exit 1
fi
echo "PASS: --help, -h, --version, --list-ports, bad command lines, output that cannot be written"
