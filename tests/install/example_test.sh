#!/usr/bin/env bash
# Builds examples/card_list out of the source tree against an installed prefix, as a program of
# someone else's would be built (find_package(Quorinlib) and nothing of the build tree), runs the
# prefix's own simulator and checks that the example received the simulator's card list.
#
#   example_test.sh EXAMPLE_SOURCE PREFIX WORK_DIR CXX_COMPILER "CXX_FLAGS"
set -euo pipefail
source_dir=$1 prefix=$2 work=$3 cxx=$4 flags=$5

rm -rf "$work"
mkdir -p "$work"
cmake -S "$source_dir" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/configure.log" \
  || { cat "$work/configure.log" >&2; exit 1; }
found=$(grep '^Quorinlib_DIR:' "$work/build/CMakeCache.txt" | cut -d= -f2-)
case "$found" in
  "$prefix"/*) ;;
  *) echo "FAIL: Quorinlib found in $found, not in the prefix $prefix" >&2; exit 1 ;;
esac
cmake --build "$work/build" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }
library=$(env -u LD_LIBRARY_PATH ldd "$work/build/card_list" | awk '/libQuorinlib/ {print $3}')
if [ -z "$library" ] || [[ "$(realpath "$library")" != "$(realpath "$prefix")"/* ]]; then
  echo "FAIL: card_list takes libQuorinlib.so from ${library:-nowhere}, not from the prefix" >&2
  exit 1
fi

# The simulator on a free port; it says which once it listens.
"$prefix/bin/cardsim" --port 0 --card 1:ready:QX100417 --card 3:busy:QX300001 >"$work/cardsim.out" &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/^cardsim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/cardsim.out")
  [ -n "$port" ] && break
  kill -0 "$sim_pid" 2>/dev/null || { echo "FAIL: the simulator ended" >&2; exit 1; }
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the simulator did not listen" >&2; exit 1; }

out=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout 60 "$work/build/card_list" 127.0.0.1 "$port")
echo "$out"
expected="server: cardsim 2.1 (PCI decoder card), protocol 1.2
card 1: QX100417 ready, 0 connections
card 3: QX300001 busy, 0 connections"
if [ "$out" != "$expected" ]; then
  echo "FAIL: card_list printed something else than expected:" >&2
  diff <(echo "$expected") <(echo "$out") >&2 || true
  exit 1
fi

# A server that is not there: a failure and its reason, no card list.
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true
if err=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen timeout 60 "$work/build/card_list" 127.0.0.1 "$port" 2>&1); then
  echo "FAIL: card_list succeeded without a server: $err" >&2
  exit 1
fi
grep -q "no card list from 127.0.0.1:$port" <<<"$err" || { echo "FAIL: $err" >&2; exit 1; }
echo "card_list built against $prefix and received the simulator's card list"
