#!/usr/bin/env bash
# The real program on a private X server, where what surrounds it misbehaves:
# - started with descriptor 1 or 2 closed: the window comes up and answers;
# - its trace read by `head -1`, by a pipe nobody reads, or written to /dev/full: the window keeps
#   answering, standard error says why and how many lines were lost, the exit status is 1;
# - a FIFO named int_on.dib beside it: the press does not hang, a warning names the file;
# - its folder named with bytes that are not UTF-8, and another int_on.dib in the current folder:
#   the switch shows the picture of the program's folder.
# Every run ends by a click on "Quitter".
# Usage: e2e_robustness.sh PROGRAM
# Exit status 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
# No `set -e`: every case runs, each failed check is counted.
set -uo pipefail

programme=$(realpath "${1:?usage: e2e_robustness.sh PROGRAM}")

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

require_tools Xvfb xdotool xdpyinfo import convert timeout

travail=$(mktemp -d)
panneau_pid=""
clean_up_on_exit

echecs=0
cas=""
echec() {
    echo "FAIL: $cas: $*"
    show_streams erreurs "the program's standard error:"
    echecs=$((echecs + 1))
}

# A click at a point of the screen; the window stands at its own place, its client area's corner
# at (115, 48).
cliquer() {
    timeout 10 xdotool mousemove "$1" "$2" click --delay 0 1
}
readonly acquisition_x=$((115 + 256)) acquisition_y=$((48 + 134))
readonly quitter_x=$((115 + 75)) quitter_y=$((48 - 9))

# demarrer NAME COMMAND: runs the shell command COMMAND (the program through `timeout`, so that a
# hang ends, with its redirections) in the background as $panneau_pid, and waits for its window.
demarrer() {
    : >"$travail/erreurs"
    cas=$1
    eval "$2 &"
    panneau_pid=$!
    if ! wait_until 300 window_shown; then
        echec "no window within 30 s"
        kill "$panneau_pid" 2>/dev/null || true
        wait "$panneau_pid" 2>/dev/null || true
        panneau_pid=""
        return 1
    fi
}

# Clicks "Quitter" and checks that the program ends, within $2 seconds, with status $1.
quitter() {
    local attendu=$1 delai=$2 statut=0
    cliquer "$quitter_x" "$quitter_y" || true
    if ! wait_until $((delai * 10)) eval '! kill -0 "$panneau_pid" 2>/dev/null'; then
        echec "still running ${delai} s after the click on Quitter"
        kill "$panneau_pid" 2>/dev/null || true
    fi
    wait "$panneau_pid" || statut=$?
    panneau_pid=""
    if [ "$statut" -ne "$attendu" ]; then
        echec "exit status $statut, wanted $attendu"
        return 1
    fi
}

# Checks that the program's standard error holds a line matching the extended regex $1.
dit() {
    if ! grep -Eq -- "$1" "$travail/erreurs"; then
        echec "standard error says nothing matching: $1"
    fi
}

vivant() {
    if ! kill -0 "$panneau_pid" 2>/dev/null; then
        echec "the program ended on its own"
        return 1
    fi
}

export QT_QPA_PLATFORM=xcb
demarrer_xvfb || {
    echo "FAIL: no X server"
    exit 1
}

# A copy of the program beside pictures of the test's own, in a folder of its own.
copie() {
    mkdir -p "$1"
    cp "$programme" "$1/panneau-ports"
}
image() {
    convert -size 30x48 "xc:$1" "BMP3:$2"
}

# 1. Descriptor 1 closed: the trace goes nowhere, but the window comes up and answers.
if demarrer "--trace >&-" 'timeout 120 "$programme" --trace >&- 2>"$travail/erreurs"'; then
    cliquer "$d0_x" "$d0_y"
    quitter 0 10
fi

# 2. Descriptor 2 closed, and a warning to write: the pictures are missing.
copie "$travail/sans_images"
if demarrer "2>&-" 'timeout 120 "$travail/sans_images/panneau-ports" 2>&-'; then
    cliquer "$d0_x" "$d0_y"
    cliquer "$d0_x" "$d0_y"
    quitter 0 10
fi

# 3. The trace read by `head -1`: the reader goes after one line.
mkfifo "$travail/tube_tete"
head -n 1 <"$travail/tube_tete" >"$travail/tete" &
tete_pid=$!
if demarrer "--trace | head -1" \
    'timeout 120 "$programme" --trace >"$travail/tube_tete" 2>"$travail/erreurs"'; then
    wait "$tete_pid" || true
    for _ in 1 2 3; do
        cliquer "$d0_x" "$d0_y"
    done
    if wait_until 100 grep -q 'trace arrêtée' "$travail/erreurs" && vivant; then
        dit '^panneau-ports: trace arrêtée, .*\(EPIPE\)$'
        quitter 1 10 && dit '^panneau-ports: trace incomplète : [0-9]+ lignes? perdues?$'
        [ "$(cat "$travail/tete")" = "PortOpen -> false" ] || echec "head read: $(cat "$travail/tete")"
    else
        echec "no word of the closed pipe"
        quitter 1 10 || true
    fi
fi

# 4. The trace into a pipe nobody reads: 2,000 acquisitions write 8,000 lines, more than the pipe
# and the queue hold.
mkfifo "$travail/tube_muet"
exec 7<>"$travail/tube_muet"
if demarrer "--trace | (reader that never reads)" \
    'timeout 300 "$programme" --trace >"$travail/tube_muet" 2>"$travail/erreurs"'; then
    timeout 10 xdotool mousemove "$acquisition_x" "$acquisition_y"
    timeout 120 xdotool click --repeat 2000 --delay 0 1
    if vivant; then
        quitter 1 120 &&
            dit '^panneau-ports: trace incomplète : [0-9]+ lignes perdues, la sortie standard ne les a pas lues à temps$'
    fi
fi
exec 7>&-

# 5. The trace to /dev/full.
if demarrer "--trace >/dev/full" \
    'timeout 120 "$programme" --trace >/dev/full 2>"$travail/erreurs"'; then
    cliquer "$d0_x" "$d0_y"
    if wait_until 100 grep -q 'trace arrêtée' "$travail/erreurs" && vivant; then
        dit '^panneau-ports: trace arrêtée, .*\(ENOSPC\)$'
    else
        echec "no word of the full device"
    fi
    quitter 1 10 && dit '^panneau-ports: trace incomplète : [0-9]+ lignes perdues$'
fi

# 6. A FIFO named int_on.dib beside the program.
copie "$travail/fifo"
mkfifo "$travail/fifo/int_on.dib"
image '#0000FF' "$travail/fifo/int_off.dib"
if demarrer "FIFO int_on.dib" 'timeout 120 "$travail/fifo/panneau-ports" 2>"$travail/erreurs"'; then
    cliquer "$d0_x" "$d0_y"
    if wait_until 100 grep -q 'int_on.dib' "$travail/erreurs"; then
        dit "^panneau-ports: image d'interrupteur illisible : .*/int_on.dib : pas un fichier ordinaire"
    else
        echec "no warning for the FIFO"
    fi
    quitter 0 10
fi

# 7. The program's folder named with bytes that are not UTF-8; a red int_on.dib in the current
# folder, a green one in the program's.
dossier=$travail/$'programme-\xe9\xff'
copie "$dossier"
image '#00FF00' "$dossier/int_on.dib"
image '#0000FF' "$dossier/int_off.dib"
mkdir "$travail/courant"
image '#FF0000' "$travail/courant/int_on.dib"
if demarrer "folder name not UTF-8" \
    '(cd "$travail/courant" && exec timeout 120 "$dossier/panneau-ports") 2>"$travail/erreurs"'; then
    cliquer "$d0_x" "$d0_y"
    sleep 0.5
    pixel=$(import -window root -crop "1x1+$d0_x+$d0_y" -depth 8 txt:- | tail -n 1)
    case "$pixel" in
        *'#00FF00'*) ;;
        *) echec "the switch shows $pixel, not the green picture of the program's folder" ;;
    esac
    if grep -q 'image' "$travail/erreurs"; then
        echec "a picture was not read"
    fi
    quitter 0 10
fi

if [ "$echecs" -ne 0 ]; then
    echo "$echecs check(s) failed"
    exit 1
fi
echo "PASS: closed descriptors, a trace pipe closed early or never read, /dev/full, a FIFO picture, a folder name that is not UTF-8"
