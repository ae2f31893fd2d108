#!/usr/bin/env bash
# Builds the Debian package with CPack from the built tree and checks it with dpkg-deb: its control
# fields and declared dependencies, every file under /usr with its mode, the maintainer scripts,
# a service unit that starts /usr/bin/zarvexd, programs that run from the unpacked package, and
# that apt would install it here.
#
#   deb_package_test.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
build=$1 work=$2 version=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one package, got: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "zarvex_${version}_${arch}.deb" ] || fail "package file name $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zarvex ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
depends_names=$(tr ',|' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 \
               libqt6xml6 libsqlite3-0; do
  grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done
grep -q 'dbus' <<<"$(field Recommends)" || fail "Recommends: $(field Recommends)"

# Files: everything under /usr, programs executable, nothing of the build machine's paths.
listing=$(dpkg-deb -c "$deb")
files=$(awk '{print $6}' <<<"$listing")
for path in ./usr/bin/zarvex ./usr/bin/zarvexd ./usr/bin/cardsim ./usr/lib/libQuorinlib.so \
            ./usr/lib/systemd/system/zarvexd.service \
            ./usr/include/Quorinlib/cardctl/quorin.h ./usr/include/Quorinlib/cardctl/quorin_types.h \
            ./usr/include/Quorinlib/cardctl/control_factory.h \
            ./usr/lib/cmake/Quorinlib/QuorinlibConfig.cmake ./usr/lib/pkgconfig/Quorinlib.pc \
            ./usr/share/applications/com.tollaris.Zarvex.desktop \
            ./usr/share/icons/hicolor/scalable/apps/com.tollaris.Zarvex.svg \
            ./usr/share/metainfo/com.tollaris.Zarvex.metainfo.xml \
            ./usr/share/man/man1/zarvex.1 ./usr/share/man/man1/cardsim.1 ./usr/share/man/man8/zarvexd.8 \
            ./usr/share/zarvex/sample.acars; do
  grep -qxF "$path" <<<"$files" || fail "package lacks $path"
done
outside=$(grep -Ev '^\./(usr(/.*)?)?/?$' <<<"$files" || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
grep -q '/usr/local' <<<"$files" && fail "files under /usr/local"
for program in zarvex zarvexd cardsim; do
  grep -Eq "^-rwxr-xr-x root/root .* \./usr/bin/$program$" <<<"$listing" \
    || fail "usr/bin/$program: $(grep "/usr/bin/$program$" <<<"$listing")"
done
scripts=$(dpkg-deb -I "$deb")
for script in postinst prerm postrm; do
  grep -Eq "^ +[0-9]+ bytes, +[0-9]+ lines +\* +$script +#!/bin/sh" <<<"$scripts" \
    || fail "no executable $script: $scripts"
done

# The unit starts the packaged program.
unit=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/system/zarvexd.service)
grep -qx 'ExecStart=/usr/bin/zarvexd --config-dir /etc/zarvexd' <<<"$unit" \
  || fail "unit: $(grep ExecStart <<<"$unit")"

# The programs run from the unpacked package, taking the card control from it.
dpkg-deb -x "$deb" "$work/root"
# zarvexd needs only the session library; the desktop program the control's widget library too.
for pair in zarvexd:libQuorinSession zarvex:libQuorinlib; do
  program=${pair%%:*} lib=${pair#*:}
  library=$(env -u LD_LIBRARY_PATH ldd "$work/root/usr/bin/$program" | awk -v l="$lib.so" '$1 == l {print $3}')
  if [ -z "$library" ] || [ "$(realpath "$library")" != "$(realpath "$work/root/usr/lib/$lib.so")" ]; then
    fail "$program takes $lib.so from ${library:-nowhere}"
  fi
done
if ! out=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/zarvexd" --version 2>&1) \
   || ! grep -q "$version" <<<"$out"; then
  fail "zarvexd --version from the package: $out"
fi

# apt accepts it on this machine: every dependency resolves (a simulation, nothing changes).
if ! sim=$(apt-get install --simulate --no-install-recommends "$deb" 2>&1) || ! grep -q '^Inst zarvex ' <<<"$sim"; then
  fail "apt-get install --simulate: $sim"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "$deb is complete"
