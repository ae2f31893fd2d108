#!/usr/bin/env bash
# scripts/run.sh on the built programs (ZARVEX_RUN_PREBUILT), in a folder of its own:
#   - with its port held by another server, it stops with the hint and never starts Zarvex;
#   - with the port free, it starts Zarvex against its own simulator and says whether Zarvex can
#     publish: a session bus named in the environment, or none at all.
#
#   run_script_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
set -euo pipefail
source_dir=$1 build=$2 work=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/build/tools" "$work/build/app"
ln -s "$build/tools/cardsim" "$work/build/tools/cardsim"
ln -s "$build/app/zarvex" "$work/build/app/zarvex"
export QT_QPA_PLATFORM=offscreen ZARVEX_RUN_PREBUILT=1 ZARVEX_RUN_BUILD_DIR="$work/build"

# The pid of the zarvex that process $1 started, if any (from /proc: procps may be missing).
zarvex_child() {
  local stat line comm rest
  for stat in /proc/[0-9]*/stat; do
    read -r line <"$stat" 2>/dev/null || continue
    comm=${line#*(} comm=${comm%%)*} rest=${line##*) }
    rest=${rest#* }
    if [ "$comm" = zarvex ] && [ "${rest%% *}" = "$1" ]; then
      echo "${line%% *}"
    fi
  done
}

# Another server on a free port.
"$build/tools/cardsim" --port 0 >"$work/holder.out" &
holder=$!
cleanup() { kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; }
trap cleanup EXIT
port=""
for _ in $(seq 200); do
  port=$(sed -n 's/^cardsim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/holder.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "FAIL: the other server did not listen" >&2; exit 1; }

status=0
ZARVEX_DEMO_PORT=$port timeout 60 bash "$source_dir/scripts/run.sh" >"$work/taken.out" 2>"$work/taken.err" \
  || status=$?
[ "$status" -eq 1 ] || fail "port taken: exit status $status, not 1"
grep -q "could not listen on 127.0.0.1:$port" "$work/taken.err" || fail "port taken: no hint: $(cat "$work/taken.err")"
grep -q "ZARVEX_DEMO_PORT=" "$work/taken.err" || fail "port taken: the hint names no way out"
grep -q "Simulator on" "$work/taken.out" && fail "port taken: the script went on as if its simulator ran"
kill -0 "$holder" 2>/dev/null || fail "port taken: the other server is gone"
cleanup

# Port free. Each row: name, environment changes, the line the script must print about publishing.
# The bus named in the first row does not exist: Zarvex then runs without publishing, and the
# test's own session bus is left to the other tests.
rows=(
  "bus named in the environment|DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus|Watch the published feed with:  gdbus monitor"
  "no bus and no display|-u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u XDG_RUNTIME_DIR|No session bus: Zarvex runs without publishing"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name changes expected <<<"$row"
  out="$work/free.out"
  rm -f "$out"
  # shellcheck disable=SC2086
  setsid env $changes ZARVEX_DEMO_PORT="$port" bash "$source_dir/scripts/run.sh" >"$out" 2>"$work/free.err" &
  script_pid=$!
  started=no
  for _ in $(seq 300); do
    if grep -q '^Logging starts off' "$out" 2>/dev/null && [ -n "$(zarvex_child "$script_pid")" ]; then
      started=yes
      break
    fi
    kill -0 "$script_pid" 2>/dev/null || break
    sleep 0.1
  done
  [ "$started" = yes ] || fail "$name: Zarvex did not start: $(cat "$out" "$work/free.err")"
  grep -q "Simulator on 127.0.0.1:$port" "$out" || fail "$name: $(cat "$out")"
  grep -qF "$expected" "$out" || fail "$name: expected \"$expected\" in: $(cat "$out")"
  grep -qx "HostPort=$port" "$work/build/demo-config/Tollaris Software/Zarvex.ini" \
    || fail "$name: the demo settings do not name port $port"
  grep -qx "cardsim: listening on 127.0.0.1:$port" "$work/build/demo-run/cardsim.out" \
    || fail "$name: the script's own simulator did not listen"
  # Closing Zarvex ends the script, which stops its simulator.
  for pid in $(zarvex_child "$script_pid"); do kill -TERM "$pid"; done
  for _ in $(seq 100); do kill -0 "$script_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$script_pid" 2>/dev/null; then
    fail "$name: the script did not end after Zarvex"
    kill -TERM -- "-$script_pid" 2>/dev/null || true
  fi
  wait "$script_pid" 2>/dev/null || true
done

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "run.sh keeps to its own simulator"
