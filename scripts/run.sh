#!/usr/bin/env bash
# Builds Zarvex (Release, in build/: the programs, libraries and documents that `cmake --install
# build` installs) and runs it against the card-server simulator, which replays our sample
# recording tests/data/sample.acars in a loop on 127.0.0.1.
#
# The demo keeps its settings in build/demo-config (XDG_CONFIG_HOME), seeded so that Zarvex connects
# to the simulator's card 1; a user's own settings (~/.config/Tollaris Software/Zarvex.ini) are not
# touched. The store Zarvex.db of the demo lands in build/demo-run, and so does the log file
# Zarvex.txt once logging is switched on (it starts off).
#
#   bash scripts/run.sh                  # on a desktop
#   xvfb-run -a bash scripts/run.sh      # without a display, on a virtual X server
#
# Environment: ZARVEX_DEMO_PORT (default 33234), ZARVEX_DEMO_RATE (texts per second, default 1),
# ZARVEX_RUN_BUILD_DIR (default build), ZARVEX_RUN_PREBUILT=1 (take the build folder as it is:
# no package installation, no build).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${ZARVEX_RUN_BUILD_DIR:-build}
if [ "${ZARVEX_RUN_PREBUILT:-0}" != 1 ]; then
    bash scripts/install-deps.sh build run
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    # Everything `cmake --install` puts on a machine, so that the tree can be installed as it is.
    cmake --build "$build_dir" --target zarvex_installable --parallel "${ZARVEX_JOBS:-$(nproc)}"
fi
build_dir=$(cd "$build_dir" && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
    cat >&2 <<'TEXT'
Zarvex is built, but this machine has no display (neither DISPLAY nor WAYLAND_DISPLAY is set), and
Zarvex is a desktop program. Run it on a virtual X server instead:

    xvfb-run -a bash scripts/run.sh

(xvfb-run comes with the package xvfb, which `scripts/install-deps.sh build run` has installed.)
TEXT
    exit 1
fi

port=${ZARVEX_DEMO_PORT:-33234}
rate=${ZARVEX_DEMO_RATE:-1}
config_home="$build_dir/demo-config"
run_dir="$build_dir/demo-run"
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

# The simulator says on standard output when it listens; that line, not a connection to the port
# (which another program may hold), tells that our own simulator is ready.
sim_out="$run_dir/cardsim.out"
"$build_dir/tools/cardsim" --address 127.0.0.1 --port "$port" --recording tests/data/sample.acars --loop \
    --rate "$rate" >"$sim_out" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

listening=no
for _ in $(seq 100); do
    if grep -qx "cardsim: listening on 127.0.0.1:$port" "$sim_out"; then
        listening=yes
        break
    fi
    if ! kill -0 "$sim_pid" 2>/dev/null; then
        break
    fi
    sleep 0.1
done
if [ "$listening" != yes ] && kill -0 "$sim_pid" 2>/dev/null; then
    echo "The simulator did not report listening on 127.0.0.1:$port within 10 seconds." >&2
    exit 1
fi
if [ "$listening" != yes ]; then
    cat >&2 <<TEXT
The simulator could not listen on 127.0.0.1:$port (its reason is above). Is the port taken by
another program? Choose another one:

    ZARVEX_DEMO_PORT=33240 bash scripts/run.sh
TEXT
    exit 1
fi

echo "Simulator on 127.0.0.1:$port replaying tests/data/sample.acars. Click Connect in Zarvex."
# Zarvex publishes on the session bus that libdbus finds: the one named in DBUS_SESSION_BUS_ADDRESS,
# the user's bus in XDG_RUNTIME_DIR, or else one it starts itself for the X display (dbus-launch).
watch="gdbus monitor --session --dest Zarvex.ACARS"
if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { [ -n "${XDG_RUNTIME_DIR:-}" ] && [ -S "$XDG_RUNTIME_DIR/bus" ]; }; then
    echo "Watch the published feed with:  $watch"
elif [ -n "${DISPLAY:-}" ] && command -v dbus-launch >/dev/null; then
    echo "Zarvex starts a session bus of its own for display $DISPLAY. Watch the published feed from a"
    echo "shell with the same DISPLAY:  $watch"
else
    echo "No session bus: Zarvex runs without publishing (start it with dbus-run-session to publish)."
fi
echo "Logging starts off: a click on \"No data log\" writes the log $run_dir/Zarvex.txt."

cd "$run_dir"
XDG_CONFIG_HOME="$config_home" "$build_dir/app/zarvex"
