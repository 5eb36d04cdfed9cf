#!/usr/bin/env bash
# Installs the Debian packages listed in tools/packages.txt (run as root, or through sudo).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mapfile -t pkgs < <(grep -v -E '^\s*(#|$)' "$here/packages.txt")
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y "${pkgs[@]}"

# ser2net, the RFC 2217 server the remote-port tests and benchmark start with a configuration of
# their own: the program only, taken from its package into build/ser2net without running the
# package's scripts. Its service, whose configuration serves /dev/ttyS0, is never installed nor
# started. Its libraries (libgensio4, libyaml-0-2) are in packages.txt.
ser2net_dir="$here/../build/ser2net"
if [ ! -x "$ser2net_dir/usr/sbin/ser2net" ]; then
    download=$(mktemp -d)
    (cd "$download" && apt-get download ser2net)
    mkdir -p "$ser2net_dir"
    dpkg -x "$download"/ser2net_*.deb "$ser2net_dir"
    rm -rf "$download"
fi
