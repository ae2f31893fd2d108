#!/usr/bin/env bash
# Builds Zarvex (Release, in build/) and runs it against the card-server simulator, which replays
# our sample recording tests/data/sample.acars in a loop on 127.0.0.1.
#
# The demo keeps its settings in build/demo-config (XDG_CONFIG_HOME), seeded so that Zarvex connects
# to the simulator's card 1; a user's own settings (~/.config/Tollaris Software/Zarvex.ini) are not
# touched. The log file Zarvex.txt and the store Zarvex.db of the demo land in build/demo-run.
#
#   bash scripts/run.sh                  # on a desktop
#   xvfb-run -a bash scripts/run.sh      # without a display, on a virtual X server
#
# Environment: ZARVEX_DEMO_PORT (default 33234), ZARVEX_DEMO_RATE (texts per second, default 1),
# ZARVEX_RUN_BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

build_dir=${ZARVEX_RUN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target zarvex cardsim_server --parallel "${ZARVEX_JOBS:-$(nproc)}"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
    cat >&2 <<'TEXT'
Zarvex is built, but this machine has no display (neither DISPLAY nor WAYLAND_DISPLAY is set), and
Zarvex is a desktop program. Run it on a virtual X server instead:

    xvfb-run -a bash scripts/run.sh

(xvfb-run comes with the package xvfb, which scripts/install-deps.sh has installed.)
TEXT
    exit 1
fi

port=${ZARVEX_DEMO_PORT:-33234}
rate=${ZARVEX_DEMO_RATE:-1}
config_home="$root/$build_dir/demo-config"
run_dir="$root/$build_dir/demo-run"
ini="$config_home/Tollaris Software/Zarvex.ini"
mkdir -p "$(dirname "$ini")" "$run_dir"

# Seed the demo settings: the simulator's address and card 1. The window position saved by an
# earlier demo run is kept.
position=$(grep -E '^(X|Y)=' "$ini" 2>/dev/null || true)
{
    echo "[General]"
    echo "HostName=127.0.0.1"
    echo "HostPort=$port"
    echo "CardType=0"
    echo "CardNumber=1"
    echo "IF-Input=2"
    echo "IF-Freqs=21398200"
    echo "Database=1"
    [ -z "$position" ] || echo "$position"
} >"$ini"

"$build_dir/tools/cardsim" --address 127.0.0.1 --port "$port" --recording tests/data/sample.acars --loop \
    --rate "$rate" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

# Wait until the simulator listens (or has given up, e.g. because the port is taken).
for _ in $(seq 50); do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        echo "The simulator did not start (is port $port taken? set ZARVEX_DEMO_PORT)." >&2
        exit 1
    fi
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        break
    fi
    sleep 0.1
done

echo "Simulator on 127.0.0.1:$port replaying tests/data/sample.acars. Click Connect in Zarvex."
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
    echo "Watch the published feed with:  gdbus monitor --session --dest Zarvex.ACARS"
else
    echo "No session bus: Zarvex runs without publishing (start it with dbus-run-session to publish)."
fi

cd "$run_dir"
XDG_CONFIG_HOME="$config_home" "$root/$build_dir/app/zarvex"
