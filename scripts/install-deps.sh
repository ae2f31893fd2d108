#!/usr/bin/env bash
# Installs every Debian 12 package that building, testing and running Zarvex needs.
# Idempotent: packages already present are left alone, so a second run costs seconds.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libsqlite3-dev sqlite3
  dbus dbus-x11 libglib2.0-bin libdbus-1-dev
  xvfb xauth
  mdbtools
  libmosquitto-dev mosquitto
  fonts-dejavu-core desktop-file-utils appstream man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# node and npm run the npm reader of the store tests; Debian's packages unless some are present.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -ne 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm reader the Jet store tests check every file with, at the version the lock file names.
reader_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/store/jet/mdb-reader"
[ -f "$reader_dir/node_modules/mdb-reader/package.json" ] ||
  npm ci --prefix "$reader_dir" --no-audit --no-fund --loglevel=error

# The field's reference ACARS decoder the differential test of the extended decoding stage
# compares with, at the version the lock file names.
reference_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/acars/reference-decoder"
[ -f "$reference_dir/node_modules/@airframes/acars-decoder/package.json" ] ||
  npm ci --prefix "$reference_dir" --no-audit --no-fund --loglevel=error
