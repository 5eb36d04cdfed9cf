#!/usr/bin/env bash
# Starts the panel under a private Xvfb display, optionally clicks at screen points, and writes a
# screenshot of the window's area.
# Usage: tools/screenshot.sh PROGRAM OUTPUT.png [X,Y]...
# CROP (default 640x600+100+20) sets the part of the screen kept.
set -euo pipefail
programme=$1
sortie=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/xvfb.sh"
panneau=""
trap 'kill $panneau 2>/dev/null || true; arreter_xvfb' EXIT
demarrer_xvfb
"$programme" >/dev/null 2>&1 &
panneau=$!
for _ in $(seq 100); do
    xdotool search --onlyvisible --name '^DLL pour piloter' >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 0.5
for point in "$@"; do
    xdotool mousemove "${point%,*}" "${point#*,}" click --delay 0 1
    sleep 0.3
done
import -window root -crop "${CROP:-640x600+100+20}" +repage "$sortie"
