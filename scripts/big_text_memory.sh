#!/usr/bin/env bash
# Memory of zarvexd around one big decoded text: the card-server simulator sends a small text, one
# text of the size given (default 7,000,000 bytes, carried twice in its message, as translated and
# raw text, so the message is near the 16 MiB the card control takes), then five small ones.
# zarvexd stores (SQLite), logs and handles them as at a station; its resident memory is sampled
# every 100 ms. Printed: the text's size, the growth of the peak over the resident memory before
# the text, and the growth that is left once the text has been handled (the last text stays
# published on D-Bus, when there is a bus, as the design's live items).
#
#   bash scripts/big_text_memory.sh [text bytes]
#
# The archive is on by default; ZARVEX_BENCH_ARCHIVE=off runs the station without it (ArchiveFile
# empty), so both figures can be had side by side. The store is SQLite; ZARVEX_BENCH_DATABASE=2
# runs it with the Jet store instead.
#
# Builds a Release tree in build-rel (or ZARVEX_BENCH_BUILD_DIR); not part of the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${ZARVEX_BENCH_BUILD_DIR:-build-rel}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --parallel "${ZARVEX_JOBS:-$(nproc)}" --target zarvexd cardsim_server >/dev/null

text_bytes=${1:-7000000}
work=$(mktemp -d)
trap 'kill "${sim:-}" "${daemon:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/config/Tollaris Software" "$work/run"

python3 - "$work/big.acars" "$text_bytes" <<'PY'
import sys
path, size = sys.argv[1], int(sys.argv[2])
line = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 " * 2
lines, n = [], 0
while n < size:
    lines.append(line)
    n += len(line) + 2
with open(path, "w", encoding="latin-1") as f:
    f.write("M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2 MSN=M01A FID=ZX1234\n%%\n")
    f.write("M=2 ADDR=.D-AZVQ TA=A ML=H1 B=2 MSN=M02A FID=ZX1234\n" + "\n".join(lines) + "\n%%\n")
    for i in range(5):
        f.write(f"M=2 ADDR=.D-AZVQ TA=A ML=Q0 B=2 MSN=M0{i}B FID=ZX1234\n%%\n")
PY

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat >"$work/config/Tollaris Software/Zarvex.ini" <<INI
[General]
HostName=127.0.0.1
HostPort=$port
CardType=1
CardNumber=1
Database=${ZARVEX_BENCH_DATABASE:-1}
INI
if [ "${ZARVEX_BENCH_ARCHIVE:-on}" = off ]; then
  echo "ArchiveFile=" >>"$work/config/Tollaris Software/Zarvex.ini"
fi

"$build_dir/tools/cardsim" -p "$port" -r "$work/big.acars" --rate 0.5 --once --indicator-interval 100000 \
  >"$work/cardsim.log" 2>&1 &
sim=$!
sleep 0.3
(cd "$work/run" && exec "$OLDPWD/$build_dir/service/zarvexd" --config-dir "$work/config") >"$work/zarvexd.log" 2>&1 &
daemon=$!

kib() { awk -v k="$1" '$1 == k":" { print $2 }' "/proc/$daemon/status"; }
before=""
for _ in $(seq 1 600); do
  sleep 0.1
  kill -0 "$daemon" 2>/dev/null || { echo "zarvexd ended early:"; cat "$work/zarvexd.log"; exit 1; }
  blocks=$(grep -c '^= ' "$work/run/Zarvex.txt" 2>/dev/null || true)
  # Before the big text: as soon as the first text is logged (the big one follows 2 s later).
  if [ -z "$before" ] && [ "${blocks:-0}" -eq 1 ]; then before=$(kib VmRSS); fi
  [ "${blocks:-0}" -ge 7 ] && break
done
sleep 0.5
peak=$(kib VmHWM)
after=$(kib VmRSS)
[ -n "$before" ] || { echo "no sample before the big text"; exit 1; }
awk -v t="$text_bytes" -v b="$before" -v p="$peak" -v a="$after" 'BEGIN {
  printf "text %.1f MB, store '"${ZARVEX_BENCH_DATABASE:-1}"', archive '"${ZARVEX_BENCH_ARCHIVE:-on}"': resident before %.1f MB, peak growth %.1f MB (%.1fx the text), left after %.1f MB (%.1fx)\n",
         t / 1e6, b * 1.024 / 1e3, (p - b) * 1.024 / 1e3, (p - b) * 1024 / t, (a - b) * 1.024 / 1e3, (a - b) * 1024 / t }'
