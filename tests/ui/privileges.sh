#!/usr/bin/env bash
# Who holds the raw-I/O right. Copies of both programs are given CAP_SYS_RAWIO with setcap, as a
# user following old advice would; the window program is run as `nobody` with --ports=io on a
# private X server, and:
# - panneau-ports-io with the right refuses a stand-in port device;
# - the window program says once that the right belongs on panneau-ports-io, and none of its
#   threads holds any capability (effective, permitted, inheritable, ambient) once it is up;
#   panneau-ports-io is not started before the first click;
# - a click on D0 writes 0x01 at 0x378 through panneau-ports-io, which by then holds no
#   capability either and has no-new-privileges set; the window's threads still hold none.
# Then the window program is started as root: plainly (it warns once, and the panneau-ports-io it
# starts serves as nobody), and as sudo leaves it (SUDO_UID and SUDO_GID naming nobody, a plugin
# folder named by the environment): it starts panneau-ports-io, says once that it becomes
# nobody, and by the time the toolkit loads the plugin every thread runs as nobody without any
# capability; panneau-ports-io serves as nobody; /usr/bin/dbus-launch, stood in for by a script
# that records who runs it and leaves a process behind as the real one leaves its bus daemon,
# never runs as root, and no process the panel started runs as root once its window has ended.
# The ports are never reached: the programs run in a private mount namespace whose /dev holds a
# 64 KiB file as /dev/port (and no ttyS*), under a seccomp filter that refuses ioperm and iopl.
# Prints the /proc Cap* lines of every thread it checks.
# Usage: privileges.sh PROGRAM_FOLDER SANS_IOPERM SPY_PLUGIN_FOLDER
# Exit status 77 (skipped) when not run as root or when a tool or kernel feature is missing.
set -euo pipefail

dossier_programmes=${1:?usage: privileges.sh PROGRAM_FOLDER SANS_IOPERM SPY_PLUGIN_FOLDER}
sans_ioperm=${2:?usage: privileges.sh PROGRAM_FOLDER SANS_IOPERM SPY_PLUGIN_FOLDER}
spy_plugin_folder=${3:?usage: privileges.sh PROGRAM_FOLDER SANS_IOPERM SPY_PLUGIN_FOLDER}
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

passer() {
    echo "SKIP: $*"
    exit 77
}
if [ "$(id -u)" -ne 0 ]; then
    passer "not root: setcap and running as another user need root (CI runs these checks)"
fi
require_tools setcap getcap setpriv unshare mount Xvfb xdotool timeout od
id nobody >/dev/null 2>&1 || passer "no user nobody"
"$sans_ioperm" true 2>/dev/null || passer "no seccomp filter can be installed here"

travail=$(mktemp -d)
chmod 755 "$travail"
if findmnt -n -o OPTIONS -T "$travail" 2>/dev/null | grep -q -w nosuid; then
    rm -rf "$travail"
    passer "$(dirname "$travail") is mounted nosuid: file capabilities do not apply there"
fi
panneau_pid=""
clean_up_on_exit

echec() {
    echo "FAIL: $*"
    show_streams sortie "the window program's sortie:" erreurs "the window program's erreurs:"
    exit 1
}

# The two programs and the pictures, readable by nobody, each program given the right.
lib="$travail/lib"
mkdir -m 755 "$lib"
for f in panneau-ports panneau-ports-io int_on.dib int_off.dib; do
    cp "$dossier_programmes/$f" "$lib/"
done
chmod 755 "$lib/panneau-ports" "$lib/panneau-ports-io"
chmod 644 "$lib"/*.dib
for programme in panneau-ports panneau-ports-io; do
    setcap cap_sys_rawio+ep "$lib/$programme" 2>/dev/null ||
        passer "setcap refused on $travail (no extended attributes there?)"
done
getcap "$lib/panneau-ports" "$lib/panneau-ports-io"

comme_nobody=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --inh-caps=-all)

# The stand-in of the port device: 64 KiB of zeros, writable by nobody.
head -c 65536 /dev/zero >"$travail/port"
chmod 666 "$travail/port"

# ---- panneau-ports-io with the right takes /dev/port and nothing else ----
statut=0
"$sans_ioperm" "${comme_nobody[@]}" -- "$lib/panneau-ports-io" --dev-port="$travail/port" \
    </dev/null >"$travail/sortie" 2>"$travail/erreurs" || statut=$?
[ "$statut" -eq 2 ] || echec "panneau-ports-io with the right took --dev-port (status $statut)"
grep -q -- '--dev-port' "$travail/erreurs" || echec "panneau-ports-io did not say why it ended"
cmp -s "$travail/port" <(head -c 65536 /dev/zero) || echec "the stand-in device was written"
echo "PASS: panneau-ports-io with the right refuses a stand-in port device"

# ---- the window program in a private /dev ----
mkdir -m 755 "$travail/home" "$travail/run"
chown nobody "$travail/home" "$travail/run"
chmod 700 "$travail/run"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$travail/ecran" \
    >"$travail/xvfb.log" 2>&1 &
XVFB_PID=$!
wait_until 100 test -s "$travail/ecran" || passer "Xvfb gave no display number"
ecran=:$(head -n 1 "$travail/ecran")
export DISPLAY=$ecran
wait_until 100 timeout 5 xdotool getdisplaygeometry >/dev/null 2>&1 || passer "no X server on $ecran"

# Inside the namespace: /dev is the folder given, with the stand-in port device and the few
# devices a program needs bound in; the shell then becomes the window program (same process id).
cat >"$travail/dedans.sh" <<'FIN'
set -euo pipefail
dev=$1
shift
for n in null zero full random urandom tty; do
    touch "$dev/$n"
    mount --bind "/dev/$n" "$dev/$n"
done
mkdir -m 1777 "$dev/shm"
mount --rbind "$dev" /dev
# The stand-in dbus-launch, over the machine's /usr/bin, when the test gives one.
if [ -d "$dev.bin" ]; then
    mount -t overlay overlay -o "lowerdir=$dev.bin:/usr/bin" /usr/bin ||
        echo "no overlay mount here" >"$dev.sans-bin"
fi
echo $$ >"$dev.pid"
exec "$@"
FIN

# lancer WHO: starts the window program with --ports=io --trace, as WHO (nobody, root, or sudo:
# root as sudo leaves it, for nobody, with the spy plugin and the stand-in dbus-launch), in a
# private /dev whose port device is $travail/dev-WHO/port. Sets panneau_pid and lanceur.
lancer() {
    local qui=$1 avant=() sudo_env=()
    dev="$travail/dev-$qui"
    mkdir -m 755 "$dev"
    cp "$travail/port" "$dev/port"
    chmod 666 "$dev/port"
    if [ "$qui" = nobody ]; then
        avant=("${comme_nobody[@]}" --)
    elif [ "$qui" = sudo ]; then
        sudo_env=(SUDO_UID="$(id -u nobody)" SUDO_GID="$(id -g nobody)" SUDO_USER=nobody
            SUDO_COMMAND="$lib/panneau-ports" QT_PLUGIN_PATH="$spy_plugin_folder"
            QT_QPA_PLATFORMTHEME=spy PANNEAU_SPY_LOG="$travail/spy.log")
        stand_in_dbus_launch "$dev.bin"
        : >"$travail/spy.log"
        chmod 666 "$travail/spy.log"
    fi
    : >"$travail/sortie"
    : >"$travail/erreurs"
    unshare --mount --propagation private bash "$travail/dedans.sh" "$dev" \
        "$sans_ioperm" "${avant[@]}" \
        env -i DISPLAY="$ecran" HOME="$travail/home" XDG_RUNTIME_DIR="$travail/run" \
        PANNEAU_TEST_RUN="$travail" "${sudo_env[@]}" \
        QT_QPA_PLATFORM=xcb "$lib/panneau-ports" --ports=io --trace \
        >"$travail/sortie" 2>"$travail/erreurs" &
    lanceur=$!
    if ! wait_until 100 test -s "$dev.pid"; then
        wait "$lanceur" || true
        if grep -q -i 'unshare\|mount' "$travail/erreurs"; then
            passer "no private mount namespace here: $(head -n 3 "$travail/erreurs")"
        fi
        echec "the window program did not start"
    fi
    panneau_pid=$(cat "$dev.pid")
    wait_until 300 window_visible "the window program" || echec "no window on $ecran"
    local expected_user=$qui
    [ "$qui" != sudo ] || expected_user=nobody
    [ "$(stat -c %U "/proc/$panneau_pid")" = "$expected_user" ] ||
        echec "the window program is not run by $expected_user"
}

# stand_in_dbus_launch FOLDER: puts in FOLDER a dbus-launch that appends its user ID to
# $travail/dbus-launch.log, leaves a process behind as the real one leaves its bus daemon, and
# gives no bus address.
stand_in_dbus_launch() {
    mkdir -m 755 "$1"
    : >"$travail/dbus-launch.log"
    chmod 666 "$travail/dbus-launch.log"
    cat >"$1/dbus-launch" <<FIN
#!/bin/sh
id -u >>"$travail/dbus-launch.log"
sleep 120 </dev/null >/dev/null 2>&1 &
exit 1
FIN
    chmod 755 "$1/dbus-launch"
}

# The processes started by the window program still running (they carry its environment), one
# "PID UID" line each.
panel_leftovers() {
    local environ pid
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        if { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "PANNEAU_TEST_RUN=$travail"; then
            echo "$pid $(awk '/^Uid:/ {print $2}' "/proc/$pid/status" 2>/dev/null)"
        fi
    done
}

# check_uid PID WHO: fails unless every thread of PID runs as WHO, real, effective, saved and
# file-system user and group IDs alike.
check_uid() {
    local pid=$1 qui=$2 tache uid gid
    uid=$(id -u "$qui")
    gid=$(id -g "$qui")
    for tache in /proc/"$pid"/task/*; do
        grep -qx "Uid:[[:space:]]*$uid[[:space:]]*$uid[[:space:]]*$uid[[:space:]]*$uid" \
            "$tache/status" || echec "thread $tache of $pid does not run as $qui: \
$(grep '^Uid:' "$tache/status")"
        grep -qx "Gid:[[:space:]]*$gid[[:space:]]*$gid[[:space:]]*$gid[[:space:]]*$gid" \
            "$tache/status" || echec "thread $tache of $pid is not in $qui's group"
    done
}
arreter() {
    kill "$panneau_pid"
    wait "$lanceur" 2>/dev/null || true
    panneau_pid=""
}

# Cap* lines of every thread of process $1, printed under `titre`; with `vides`, fails unless
# each of the four sets is empty in every thread.
verifier_threads() {
    local pid=$1 titre=$2 vides=${3:-vides} tache nom valeur mauvais=0
    echo "--- $titre (process $pid):"
    for tache in /proc/"$pid"/task/*; do
        echo "thread $(basename "$tache") ($(cat "$tache/comm" 2>/dev/null)):"
        while read -r nom valeur; do
            case "$nom" in
                CapInh: | CapPrm: | CapEff: | CapAmb:)
                    echo "  $nom $valeur"
                    [ "$valeur" = 0000000000000000 ] || mauvais=1
                    ;;
                CapBnd: | NoNewPrivs:) echo "  $nom $valeur" ;;
            esac
        done <"$tache/status"
    done
    [ "$vides" != vides ] || [ "$mauvais" -eq 0 ] || echec "$titre holds a capability"
}
enfants() {
    cat /proc/"$panneau_pid"/task/*/children 2>/dev/null | tr ' ' '\n' | grep -v '^$' || true
}

# Clicks D0 (d7(0)) at its middle, as in e2e_trace.sh, and checks the write reached the
# stand-in port device through one panneau-ports-io, whose /proc lines it prints. Sets assistant.
cliquer_d0() {
    local octet
    click_at "$d0_x" "$d0_y"
    wait_until 100 grep -qx 'SORTIE(0x01, 0x378)' "$travail/sortie" || echec "no write after the click"
    if without_root_notices "$travail/erreurs" |
        grep -q 'Accès aux ports\|Accès direct\|panneau-ports-io [^(]'; then
        echec "a port failure was told"
    fi
    assistant=$(enfants)
    { [ -n "$assistant" ] && [ "$(echo "$assistant" | wc -l)" -eq 1 ]; } ||
        echec "not one panneau-ports-io after the click: '$assistant'"
    grep -q "^Name:.*panneau-ports-i" "/proc/$assistant/status" ||
        echec "the child is not panneau-ports-io"
    verifier_threads "$assistant" "panneau-ports-io after its setup and one write"
    grep -qx 'NoNewPrivs:[[:space:]]*1' "/proc/$assistant/status" ||
        echec "no-new-privileges is not set"
    octet=$(od -An -tx1 -j $((0x378)) -N1 "$dev/port" | tr -d ' ')
    [ "$octet" = 01 ] || echec "the stand-in /dev/port holds $octet at 0x378, not 01"
}
assistant_fini() {
    local etat
    etat=$(sed -n 's/^State:[[:space:]]*\(.\).*/\1/p' "/proc/$assistant/status" 2>/dev/null || true)
    [ -z "$etat" ] || [ "$etat" = Z ]
}

# As nobody, the right on both programs.
lancer nobody
wait_until 50 grep -q 'capacités' "$travail/erreurs" || echec "no word about the capabilities given up"
[ "$(grep -c 'panneau-ports-io' "$travail/erreurs")" -eq 1 ] ||
    echec "the right's place is not said exactly once"
grep -F 'capacités' "$travail/erreurs"
verifier_threads "$panneau_pid" "the window program (nobody) once its window is up"
[ -z "$(enfants)" ] || echec "panneau-ports-io started before any operation"
cliquer_d0
verifier_threads "$panneau_pid" "the window program (nobody) after the click"
arreter
wait_until 50 assistant_fini || echec "panneau-ports-io outlived the window program"
echo "PASS: as nobody with the right on both programs, no thread of the window program holds a \
capability, and panneau-ports-io holds none after its setup"

# As root: everything still works; the window keeps root's rights and says nothing of them,
# panneau-ports-io gives up everything, its bounding set too.
lancer root
verifier_threads "$panneau_pid" "the window program (root)" tels-quels >/dev/null
cliquer_d0
grep -q 'capacités' "$travail/erreurs" && echec "root was told about capabilities"
grep -qx 'CapBnd:[[:space:]]*0000000000000000' "/proc/$assistant/status" ||
    echec "panneau-ports-io run by root kept its bounding set"
check_uid "$assistant" nobody
[ "$(grep -c 'lancé en root' "$travail/erreurs")" -eq 1 ] || echec "root was not warned exactly once"
arreter
echo "PASS: as root, a click writes through panneau-ports-io, which serves as nobody without any \
capability; root is warned once"

# As sudo leaves it: the window program starts panneau-ports-io, then becomes nobody before the
# toolkit loads the plugin the environment names.
lancer sudo
[ -s "$dev.sans-bin" ] && passer "$(cat "$dev.sans-bin")"
[ "$(grep -c 'lancé en root par sudo' "$travail/erreurs")" -eq 1 ] ||
    echec "becoming the invoking user is not said exactly once"
grep -F 'lancé en root' "$travail/erreurs"
verifier_threads "$panneau_pid" "the window program (sudo, nobody) once its window is up"
check_uid "$panneau_pid" nobody
[ -s "$travail/spy.log" ] || echec "the plugin named by the environment was not loaded"
echo "--- what the plugin saw when the toolkit loaded it:"
cat "$travail/spy.log"
awk -v u="$(id -u nobody)" -v g="$(id -g nobody)" '
    $3 == "Uid:" && ($4 != u || $5 != u || $6 != u || $7 != u) { bad = 1 }
    $3 == "Gid:" && ($4 != g || $5 != g || $6 != g || $7 != g) { bad = 1 }
    $3 ~ /^Cap/ && $4 != "0000000000000000" { bad = 1 }
    END { exit bad }' "$travail/spy.log" ||
    echec "a thread ran the plugin with root's user, group or a capability"
[ -n "$(enfants)" ] || echec "panneau-ports-io was not started before the toolkit"
cliquer_d0
check_uid "$assistant" nobody
arreter
wait_until 50 assistant_fini || echec "panneau-ports-io outlived the window program"
if [ -s "$travail/dbus-launch.log" ]; then
    echo "--- users that ran dbus-launch: $(sort -u "$travail/dbus-launch.log" | paste -s -d ' ')"
    ! grep -qx 0 "$travail/dbus-launch.log" || echec "dbus-launch ran as root"
else
    echo "--- dbus-launch was not run"
fi
leftovers=$(panel_leftovers)
echo "--- processes the panel left behind (PID UID): ${leftovers:-none}"
as_root=$(echo "$leftovers" | awk '$2 == "0"')
for pid in $(echo "$leftovers" | awk '{print $1}'); do
    kill "$pid" 2>/dev/null || true
done
[ -z "$as_root" ] || echec "processes the panel started still run as root: $as_root"
echo "PASS: under sudo, panneau-ports-io serves as nobody, the window program and the plugin the \
environment names run as nobody without any capability, and nothing the panel started runs as \
root after its window"
