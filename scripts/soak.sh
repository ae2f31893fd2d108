#!/usr/bin/env bash
# Soak run of the whole chain: the card-server simulator hands Zarvex's main window 100,000 decoded
# texts (or the count given) as fast as the window takes them, with the SQLite store, the log in
# "log all data" mode and D-Bus publishing on and a D-Bus client following. It fails when a
# message is lost or garbled on any output, or when the resident memory grows after warming up.
# It takes minutes (the store writes every message to disk), so it is not part of the test suite.
#
#   bash scripts/soak.sh [texts [texts in flight]]
#
# Works as root or through sudo, without a display and without a session bus (it starts its own).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${ZARVEX_SOAK_BUILD_DIR:-build-soak}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZARVEX_BUILD_TESTS=ON
cmake --build "$build_dir" --parallel "${ZARVEX_JOBS:-$(nproc)}" --target e2e_soak

export QT_QPA_PLATFORM=offscreen
# The run keeps its settings, store and log in a temporary folder of its own.
dbus-run-session -- "$build_dir/tests/e2e/e2e_soak" "${1:-100000}" "${2:-20}"
