# Sourced by the scripts that drive the real window.
# `demarrer_xvfb` starts a private Xvfb on a display number the server picks itself (no clash
# with another one running), exports DISPLAY and sets XVFB_PID; non-zero when no server answers
# within 10 s. The server never resets between clients (-noreset): a client connecting while it
# resets after the last one left would be refused.
# `arreter_xvfb` stops it and waits until it is gone.
demarrer_xvfb() {
    local fichier
    fichier=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$fichier" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$fichier" ]; then
            DISPLAY=:$(head -n 1 "$fichier")
            export DISPLAY
            break
        fi
        sleep 0.1
    done
    rm -f "$fichier"
    for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

arreter_xvfb() {
    if [ -n "${XVFB_PID:-}" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=""
    fi
}
