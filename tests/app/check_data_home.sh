#!/usr/bin/env bash
# Where zarvex keeps its store (and log): with --data-home, as the desktop entry starts it, in
# $XDG_DATA_HOME/zarvex (~/.local/share/zarvex when XDG_DATA_HOME is unset or relative), made
# when missing; without it in the folder it was started in. The store is opened at start-up, so
# Zarvex.db shows where the program works.
#
#   check_data_home.sh ZARVEX
set -uo pipefail
program=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
scratch=$(mktemp -d) || exit 1
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT

# Each row: name, option, XDG_DATA_HOME ("-" for unset), the folder Zarvex.db must appear in.
rows=(
  "menu, XDG_DATA_HOME set|--data-home|$scratch/xdg|$scratch/xdg/zarvex"
  "menu, XDG_DATA_HOME unset|--data-home|-|$scratch/home/.local/share/zarvex"
  "menu, XDG_DATA_HOME relative|--data-home|relative/data|$scratch/home/.local/share/zarvex"
  "terminal|||$scratch/cwd"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name option xdg expected <<<"$row"
  rm -rf "$scratch/home" "$scratch/xdg" "$scratch/cwd" "$scratch/config"
  mkdir -p "$scratch/home" "$scratch/cwd" "$scratch/config"
  xdg_env=(XDG_DATA_HOME="$xdg")
  [ "$xdg" = - ] && xdg_env=(-u XDG_DATA_HOME)
  # No session bus: the D-Bus name is other tests' business.
  (cd "$scratch/cwd" && exec env "${xdg_env[@]}" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
    QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus" \
    "$program" $option) >"$scratch/out" 2>&1 &
  pid=$!
  found=no
  for _ in $(seq 600); do
    [ -f "$expected/Zarvex.db" ] && { found=yes; break; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$found" = yes ] || fail "$name: no Zarvex.db in $expected: $(find "$scratch" -name Zarvex.db) $(cat "$scratch/out")"
  cwd=$(readlink "/proc/$pid/cwd")
  [ "$cwd" = "$expected" ] || fail "$name: works in $cwd, not in $expected"
  [ "$expected" = "$scratch/cwd" ] || [ "$(stat -c %a "$expected")" = 700 ] \
    || fail "$name: $expected made with mode $(stat -c %a "$expected")"
  [ "$expected" = "$scratch/cwd" ] || [ -z "$(ls -A "$scratch/cwd")" ] \
    || fail "$name: files in the folder it was started in: $(ls -A "$scratch/cwd")"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=""
done

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "zarvex keeps its store in the data folder from the menu and in the current folder from a terminal"
