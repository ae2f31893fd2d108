#!/bin/sh
# zarvex --help and --version print and exit 0: no window (no display is offered, so making one
# would fail), no settings and no file in the current folder.
# Usage: check_help_and_version.sh <zarvex> <version>
set -u
program=$1
expected="zarvex $2"
scratch=$(mktemp -d) || exit 1
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/cwd" "$scratch/config"
cd "$scratch/cwd" || exit 1
run() {
    env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$scratch/config" "$program" "$@"
}
for option in --version -v; do
    out=$(run "$option") || { echo "zarvex $option failed"; exit 1; }
    [ "$out" = "$expected" ] || { echo "zarvex $option printed: $out"; exit 1; }
done
for option in --help -h; do
    out=$(run "$option") || { echo "zarvex $option failed"; exit 1; }
    echo "$out" | grep -q '^Usage: zarvex' || { echo "zarvex $option printed: $out"; exit 1; }
    echo "$out" | grep -q -- '--version' || { echo "zarvex $option does not list --version"; exit 1; }
done
left=$(find "$scratch/cwd" "$scratch/config" -mindepth 1)
[ -z "$left" ] || { echo "zarvex left files behind: $left"; exit 1; }
echo ok
