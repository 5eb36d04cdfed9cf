#!/usr/bin/env bash
# Starts ser2net on 127.0.0.1 (a free port, a configuration of this script's own, its serial
# device a pseudo-terminal answered by the tests' preloaded stand-in of the tty driver with the
# serial loopback plug), runs panneau_remote_bench against it, and stops it.
# Usage: bench/remote.sh BENCH_PROGRAM STAND_IN_LIBRARY [SER2NET] [ROUNDS]
# SER2NET defaults to build/ser2net/usr/sbin/ser2net (tools/install-deps.sh puts it there).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
banc=${1:?usage: remote.sh BENCH_PROGRAM STAND_IN_LIBRARY [SER2NET] [ROUNDS]}
factice=${2:?usage: remote.sh BENCH_PROGRAM STAND_IN_LIBRARY [SER2NET] [ROUNDS]}
ser2net=${3:-$here/../build/ser2net/usr/sbin/ser2net}
tours=${4:-1000}
[ -x "$ser2net" ] || { echo "SKIP: no $ser2net (run tools/install-deps.sh)"; exit 77; }

travail=$(mktemp -d)
ser2net_pid=""
fin() {
    if [ -n "$ser2net_pid" ]; then
        kill "$ser2net_pid" 2>/dev/null || true
        wait "$ser2net_pid" 2>/dev/null || true
    fi
    rm -rf "$travail"
}
trap fin EXIT
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$travail/ser2net.yaml" <<FIN
connection: &c1
  accepter: telnet(rfc2217),tcp,127.0.0.1,$port
  connector: serialdev,$travail/ttyFAKE$port,9600n81,local,dtr=off,rts=off
FIN
PANNEAU_FAKE_SERIAL="$travail/ttyFAKE$port" LD_PRELOAD="$factice" \
    "$ser2net" -d -n -c "$travail/ser2net.yaml" >"$travail/ser2net.log" 2>&1 &
ser2net_pid=$!
for _ in $(seq 100); do
    ss -Hltn "sport = :$port" | grep -q 127.0.0.1 && break
    sleep 0.05
done
"$banc" "rfc2217://127.0.0.1:$port" "$tours"
