# Sourced by the scripts that drive the real window on a private X server (tools/xvfb.sh comes
# with it). The script sets `travail` (its scratch folder) and `panneau_pid` (the window program,
# empty while none runs), and defines `echec MESSAGE`, which these functions call on a failure.
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/xvfb.sh"

# require_tools TOOL...: skips the test (status 77) when one of the tools is not installed.
require_tools() {
    local outil
    for outil in "$@"; do
        if ! command -v "$outil" >/dev/null 2>&1; then
            echo "SKIP: $outil is not installed"
            exit 77
        fi
    done
}

# without_root_notices FILE: FILE without the notices the program prints once when run as root (CI
# runs the tests as root): what it says about root, and nothing else, is left out.
without_root_notices() {
    grep -v "^panneau-ports: attention : lancé en root \|^panneau-ports: lancé en root par \|^panneau-ports: --ports=kernel n'a pas besoin de root" "$1" || true
}

# Stops the window program and the X server, and removes $travail.
clean_up() {
    if [ -n "${panneau_pid:-}" ]; then
        kill "$panneau_pid" 2>/dev/null || true
        wait "$panneau_pid" 2>/dev/null || true
    fi
    arreter_xvfb
    rm -rf "$travail"
}
clean_up_on_exit() {
    trap clean_up EXIT
    trap 'exit 130' INT TERM
}

# show_streams FILE HEADING...: prints each non-empty file of $travail after "--- HEADING".
show_streams() {
    while [ $# -ge 2 ]; do
        if [ -s "$travail/$1" ]; then
            echo "--- $2"
            cat "$travail/$1"
        fi
        shift 2
    done
}

# Waits up to $1 tenths of a second for the command that follows to succeed.
wait_until() {
    local dixiemes=$1
    shift
    for _ in $(seq "$dixiemes"); do
        if "$@"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Whether the window titled "DLL pour piloter..." is on the screen.
window_shown() {
    timeout 5 xdotool search --onlyvisible --name '^DLL pour piloter' >/dev/null 2>&1
}
# The same, failing the test when the program $panneau_pid has ended; $1 names it in the message.
window_visible() {
    kill -0 "$panneau_pid" 2>/dev/null || echec "${1:-the program} ended before showing its window"
    window_shown
}

# The window id of the message box titled $1 on the screen; fails when there is none.
message_box_shown() { timeout 5 xdotool search --onlyvisible --name "^$1\$" | head -n 1; }
# Closes the message box titled $1, which must come on the screen within 10 s.
close_message_box() {
    wait_until 100 message_box_shown "$1" >/dev/null || echec "no message box '$1'"
    local boite
    # Its button takes Return once the box has the focus; a key can be lost while it comes.
    for _ in $(seq 50); do
        boite=$(message_box_shown "$1" || true)
        [ -z "$boite" ] && return 0
        timeout 5 xdotool windowactivate --sync "$boite" >/dev/null 2>&1 || true
        timeout 5 xdotool key --clearmodifiers Return >/dev/null 2>&1 || true
        sleep 0.2
    done
    echec "the message box '$1' stays"
}

# click_at X Y: one click of the left button at (X, Y), the pointer moved there first.
click_at() {
    local x=$1 y=$2
    eval "$(timeout 5 xdotool getmouselocation --shell)"
    if [ "$X" != "$x" ] || [ "$Y" != "$y" ]; then
        # --sync waits for the pointer to arrive, and would wait forever were it already there.
        timeout 10 xdotool mousemove --sync "$x" "$y" || echec "the pointer did not reach $x, $y"
    fi
    timeout 10 xdotool click --delay 0 1 || echec "xdotool could not click"
}

# The middle of the switch D0 (d7(0)): client area (115, 48) + Frame2 (64, 164) + d7(0) (300, 212)
# + (15, 24).
readonly d0_x=$((115 + 64 + 300 + 15)) d0_y=$((48 + 164 + 212 + 24))
