#!/usr/bin/env bash
# Installs the Debian 12 packages for one or more purposes, each listed in scripts/deps/<purpose>.txt
# (one package per line, # comments):
#
#   bash scripts/install-deps.sh build run       # what scripts/run.sh needs
#   bash scripts/install-deps.sh build run test  # what scripts/test.sh needs
#
# A new dependency is one line in the list of its purpose: build (compiling and linking, and
# anything copied into the programs at build time), run (running the built programs), test.
# Idempotent: packages already present are left alone, so a second run costs seconds.
set -euo pipefail
cd "$(dirname "$0")"

[ $# -gt 0 ] || { echo "usage: install-deps.sh build|run|test..." >&2; exit 2; }
packages=()
for purpose in "$@"; do
  list="deps/$purpose.txt"
  [ -f "$list" ] || { echo "install-deps.sh: no list $list" >&2; exit 2; }
  mapfile -t -O "${#packages[@]}" packages < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$list")
done

testing=no
for purpose in "$@"; do [ "$purpose" = test ] && testing=yes; done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# node and npm run the npm reader of the store tests; Debian's packages unless some are present.
if [ "$testing" = yes ]; then
  command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
fi

if [ ${#missing[@]} -ne 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The npm reader the Jet store tests check every file with, at the version the lock file names.
if [ "$testing" = yes ]; then
  reader_dir="$(pwd)/../tests/store/jet/mdb-reader"
  [ -f "$reader_dir/node_modules/mdb-reader/package.json" ] ||
    npm ci --prefix "$reader_dir" --no-audit --no-fund --loglevel=error
fi

# The field's reference ACARS decoder the differential test of the extended decoding stage
# compares with, at the version the lock file names.
if [ "$testing" = yes ]; then
  reference_dir="$(pwd)/../tests/acars/reference-decoder"
  [ -f "$reference_dir/node_modules/@airframes/acars-decoder/package.json" ] ||
    npm ci --prefix "$reference_dir" --no-audit --no-fund --loglevel=error
fi
