# Sourced by the scripts that drive the real window: starts a private Xvfb on a display number
# the server picks itself (no clash with another one running), exports DISPLAY and sets
# XVFB_PID. Returns non-zero when no server came up within 10 s.
demarrer_xvfb() {
    local fichier
    fichier=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fichier" >/dev/null 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$fichier" ]; then
            DISPLAY=:$(head -n 1 "$fichier")
            export DISPLAY
            rm -f "$fichier"
            return 0
        fi
        sleep 0.1
    done
    rm -f "$fichier"
    return 1
}
