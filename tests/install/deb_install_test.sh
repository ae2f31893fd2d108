#!/usr/bin/env bash
# Installs the four packages the package test built (dpkg -i) on this machine, runs zarvexd as its
# system user against the installed simulator, checks that it stores, logs and feeds, then purges
# the packages (apt-get purge) and checks that nothing of theirs is left: no file, no folder, no
# user. Needs root; skipped (exit 77) otherwise, and where packages of ours are installed already
# (they are not the test's to replace).
#
#   deb_install_test.sh PACKAGE_DIR VERSION WORK_DIR
set -uo pipefail
packages_dir=$1 version=$2 work=$3
packages=(zarvex zarvexd libquorinlib1 libquorinlib-dev)
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: installing packages needs root"
  exit 77
fi
for package in "${packages[@]}"; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
    echo "SKIP: $package is installed on this machine already; the test does not replace it"
    exit 77
  fi
done
arch=$(dpkg --print-architecture)
debs=()
for package in "${packages[@]}"; do
  debs+=("$packages_dir/${package}_${version}_$arch.deb")
  [ -f "${debs[-1]}" ] || { echo "FAIL: no ${debs[-1]} (the package test makes it)" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"

# dpkg takes its lock or fails at once; another package tool may hold it for a while.
with_dpkg_lock() {
  local attempt
  for attempt in $(seq 300); do
    "$@" >"$work/dpkg.out" 2>&1 && return 0
    grep -q 'lock' "$work/dpkg.out" || { cat "$work/dpkg.out" >&2; return 1; }
    sleep 2
  done
  cat "$work/dpkg.out" >&2
  return 1
}
purge() {
  with_dpkg_lock env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -q "${packages[@]}"
}

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
  if dpkg-query -W -f='${Status}' zarvexd 2>/dev/null | grep -q 'installed\|config-files'; then purge; fi
}
trap cleanup EXIT

# --- Install ---------------------------------------------------------------------------------------
with_dpkg_lock env DEBIAN_FRONTEND=noninteractive dpkg -i "${debs[@]}" || { echo "FAIL: dpkg -i" >&2; exit 1; }
files_before_purge="$work/files"
dpkg -L "${packages[@]}" | sort -u >"$files_before_purge"

user=$(getent passwd zarvexd) || fail "no user zarvexd"
uid=$(cut -d: -f3 <<<"$user")
[ -n "$uid" ] && [ "$uid" -lt 1000 ] || fail "zarvexd is no system user: $user"
[ "$(cut -d: -f6 <<<"$user")" = /var/lib/zarvexd ] || fail "zarvexd's home: $user"
getent group zarvexd >/dev/null || fail "no group zarvexd"
[ "$(stat -c '%U:%G %a' /var/lib/zarvexd 2>&1)" = "zarvexd:zarvexd 750" ] \
  || fail "/var/lib/zarvexd: $(stat -c '%U:%G %a' /var/lib/zarvexd 2>&1)"
[ "$(stat -c '%U:%G %a' /etc/zarvexd 2>&1)" = "root:root 755" ] || fail "/etc/zarvexd: $(stat -c '%U:%G %a' /etc/zarvexd 2>&1)"
[ "$(/usr/bin/zarvexd --version)" = "zarvexd $version" ] || fail "installed zarvexd --version"
grep -q 'libQuorinSession\.so\.1 ' <<<"$(ldconfig -p)" || fail "the ldconfig trigger did not run: no libQuorinSession.so.1 in its cache"

# --- zarvexd as its user, against the installed simulator ----------------------------------------
/usr/bin/cardsim --port 0 --recording /usr/share/zarvex/sample.acars --loop --rate 50 >"$work/cardsim.out" 2>&1 &
pids+=($!)
# The feed's datagrams, on a UDP port of the system's choosing.
python3 -u -c '
import socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
with open(sys.argv[1], "ab") as out:
    while True:
        out.write(s.recv(65536)); out.flush()
' "$work/feed.jsonl" >"$work/udp.port" &
pids+=($!)
port="" udp_port=""
for _ in $(seq 200); do
  port=$(sed -n 's/^cardsim: listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/cardsim.out")
  udp_port=$(head -n 1 "$work/udp.port")
  [ -n "$port" ] && [ -n "$udp_port" ] && break
  sleep 0.1
done
[ -n "$port" ] && [ -n "$udp_port" ] || { echo "FAIL: simulator or feed reader did not start: $(cat "$work/cardsim.out")" >&2; exit 1; }

mkdir -p "/etc/zarvexd/Tollaris Software"
cat >"/etc/zarvexd/Tollaris Software/Zarvex.ini" <<INI
[General]
HostName=127.0.0.1
HostPort=$port
CardNumber=1
Database=1
ServiceLogMode=2
FeedStationId=XX-PKG1
FeedUdpTarget=127.0.0.1:$udp_port
INI
chmod 644 "/etc/zarvexd/Tollaris Software/Zarvex.ini"

# As the unit runs it: its user, in its state folder, with a runtime folder of its own and no
# session bus. A sanitizer build's suppressions are copied where that user can read them.
runtime="$work/runtime"
install -d -o zarvexd -g zarvexd -m 0700 "$runtime"
if [ -n "${LSAN_OPTIONS:-}" ]; then
  supp=$(sed -n 's/.*suppressions=\([^:]*\).*/\1/p' <<<"$LSAN_OPTIONS")
  if [ -n "$supp" ] && [ -f "$supp" ]; then
    cp "$supp" "$work/lsan.supp" && chmod 644 "$work/lsan.supp"
    export LSAN_OPTIONS=${LSAN_OPTIONS//$supp/$work/lsan.supp}
  fi
fi
(cd /var/lib/zarvexd && exec env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u QT_QPA_PLATFORM -u XDG_CONFIG_HOME \
  HOME=/var/lib/zarvexd XDG_RUNTIME_DIR="$runtime" \
  setpriv --reuid=zarvexd --regid=zarvexd --clear-groups \
  /usr/bin/zarvexd --config-dir /etc/zarvexd --sequence-pause-ms 0 --als-ms 0) >"$work/zarvexd.out" 2>&1 &
station=$!
pids+=($station)

rows=0 log_lines=0 feed_lines=0
for _ in $(seq 600); do
  rows=$(sqlite3 -readonly /var/lib/zarvexd/Zarvex.db 'SELECT COUNT(*) FROM Planes' 2>/dev/null || echo 0)
  log_lines=$(grep -c '^= ' /var/lib/zarvexd/Zarvex.txt 2>/dev/null)
  feed_lines=$(grep -c '"station_id":"XX-PKG1"' "$work/feed.jsonl" 2>/dev/null)
  [ "${rows:-0}" -ge 5 ] && [ "${log_lines:-0}" -ge 5 ] && [ "${feed_lines:-0}" -ge 5 ] && break
  kill -0 "$station" 2>/dev/null || break
  sleep 0.1
done
[ "${rows:-0}" -ge 5 ] || fail "the store holds ${rows:-0} messages"
[ "${log_lines:-0}" -ge 5 ] || fail "the log holds ${log_lines:-0} messages"
[ "${feed_lines:-0}" -ge 5 ] || fail "the feed sent ${feed_lines:-0} messages"
for file in Zarvex.db Zarvex.txt; do
  [ "$(stat -c %U "/var/lib/zarvexd/$file" 2>&1)" = zarvexd ] || fail "$file: owner $(stat -c %U "/var/lib/zarvexd/$file" 2>&1)"
done
grep -q 'card 1 configured: receiving ACARS' "$work/zarvexd.out" || fail "zarvexd did not configure the card"
kill -TERM "$station"
status=0
wait "$station" || status=$?
[ "$status" -eq 0 ] || fail "zarvexd ended with $status on SIGTERM"
if [ "$failures" -ne 0 ]; then
  echo "--- zarvexd:" >&2
  tail -n 30 "$work/zarvexd.out" >&2
fi

# The runtime folder is the test's own: it goes with the user, so that what is left owned by the
# user's number afterwards is what the packages left.
rm -rf "$runtime"

# --- Purge -------------------------------------------------------------------------------------------
purge || fail "apt-get purge"
left=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null | grep -v 'not-installed$')
[ -z "$left" ] || fail "still known to dpkg: $left"
while read -r path; do
  if [ -L "$path" ] || [ -f "$path" ]; then fail "left behind: $path"; fi
done <"$files_before_purge"
for path in /etc/zarvexd /var/lib/zarvexd /usr/share/doc/zarvex /usr/share/doc/zarvexd /usr/share/doc/libquorinlib1 \
            /usr/share/doc/libquorinlib-dev /usr/share/zarvex /usr/include/Quorinlib /usr/lib/cmake/Quorinlib; do
  [ ! -e "$path" ] || fail "left behind: $path"
done
getent passwd zarvexd >/dev/null && fail "the user zarvexd is left"
getent group zarvexd >/dev/null && fail "the group zarvexd is left"
if [ -n "${uid:-}" ]; then
  owned=$(find /etc /var /usr /tmp -xdev -uid "$uid" 2>/dev/null | grep -v -e "^$work/" -e "^$(realpath "$work")/" | head)
  [ -z "$owned" ] || fail "files of the former user zarvexd: $owned"
fi
grep -q 'libQuorin' <<<"$(ldconfig -p)" && fail "ldconfig still knows libQuorin*"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "installed, ran zarvexd as zarvexd ($rows stored, $log_lines logged, $feed_lines fed), purged without a trace"
