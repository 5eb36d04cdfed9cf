#!/usr/bin/env bash
# Start-up time (launch to window mapped) and peak memory (VmHWM) of the panel, beside a bare Qt
# window that does nothing, measured in the same run under a private Xvfb display.
# Usage: bench/startup.sh PANNEAU FENETRE_NUE [RUNS]
set -euo pipefail
panneau=$1
nue=$2
runs=${3:-15}
source "$(dirname "${BASH_SOURCE[0]}")/../tools/xvfb.sh"
pid=""
mesures=$(mktemp -d)
# Under set -e a failing command in the trap would end it before the server is stopped.
trap 'kill $pid 2>/dev/null || true; arreter_xvfb; rm -rf "$mesures"' EXIT
demarrer_xvfb

# Prints "milliseconds kilobytes" for one start of $1 whose window is titled $2.
mesurer() {
    local debut fin
    debut=$(date +%s%N)
    "$1" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --name "$2" >/dev/null 2>&1; do
        sleep 0.005
        if [ $(( ($(date +%s%N) - debut) / 1000000 )) -gt 20000 ]; then
            echo "window of $1 never mapped" >&2
            exit 1
        fi
    done
    fin=$(date +%s%N)
    sleep 0.3
    local hwm
    hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "$(( (fin - debut) / 1000000 )) $hwm"
}

mediane() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

for _ in 1 2; do mesurer "$nue" '^fenetre-nue$' >/dev/null; done  # warm the caches
for _ in $(seq "$runs"); do
    mesurer "$panneau" '^DLL pour piloter' >> "$mesures/panneau"
    mesurer "$nue" '^fenetre-nue$' >> "$mesures/nue"
done
printf '%-16s %12s %14s   (median of %d runs)\n' program "start-up ms" "peak RSS KiB" "$runs"
for nom in panneau nue; do
    f=$mesures/$nom
    printf '%-16s %12s %14s\n' "$nom" "$(cut -d' ' -f1 "$f" | mediane)" "$(cut -d' ' -f2 "$f" | mediane)"
done
