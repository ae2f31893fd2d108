#!/usr/bin/env bash
# Builds Zarvex with ASan and UBSan and runs every test. Works on a fresh Debian 12 machine, as root
# or through sudo, with or without a display or a session bus: the tests use Qt's offscreen platform,
# and the whole run happens inside a private D-Bus session bus.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh build run test

build_dir=${ZARVEX_TEST_BUILD_DIR:-build-test}
# ccache keeps the compiled objects between runs and between clones: paths below the top folder are
# taken relative to it, so a fresh clone elsewhere finds the same objects.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$PWD"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZARVEX_SANITIZE=ON -DZARVEX_BUILD_BENCH=ON "${launcher[@]}"
cmake --build "$build_dir" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Tests must never touch the user's own settings or files.
export XDG_CONFIG_HOME="$PWD/$build_dir/test-config"
mkdir -p "$XDG_CONFIG_HOME"

dbus-run-session -- ctest --test-dir "$build_dir" --output-on-failure --parallel "$(nproc)" --timeout 600
