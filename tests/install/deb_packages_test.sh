#!/usr/bin/env bash
# Builds the Debian packages with CPack from the built tree and checks them without installing:
#   - the four packages and a -dbgsym package for each one with binaries;
#   - their control fields and dependencies: each program's libraries from dpkg-shlibdeps, our own
#     library package at exactly this version, zarvexd without Qt Gui;
#   - every file `cmake --install` writes lands in exactly one package, under /usr;
#   - stripped binaries whose debug information is in the -dbgsym package, by build id;
#   - gzipped man pages, copyright and changelog in every package, the library's SONAME, shlibs
#     file and ldconfig trigger, zarvexd's maintainer scripts and unit;
#   - the programs run from the unpacked packages, and apt would install them here;
#   - lintian: no error, and every warning explained in packaging/README.md.
# The packages stay in WORK_DIR for the install test.
#
#   deb_packages_test.sh SOURCE_DIR BUILD_DIR WORK_DIR VERSION LIBDIR
set -euo pipefail
source_dir=$1 build=$2 work=$3 version=$4 libdir=$5
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1) \
  || { cat "$work/cpack.log" >&2; exit 1; }
arch=$(dpkg --print-architecture)
packages=(zarvex zarvexd libquorinlib1 libquorinlib-dev)
with_binaries=(zarvex zarvexd libquorinlib1)
expected_files=()
for package in "${packages[@]}"; do expected_files+=("${package}_${version}_$arch.deb"); done
for package in "${with_binaries[@]}"; do expected_files+=("$package-dbgsym_${version}_$arch.ddeb"); done
built=$(cd "$work" && ls -- *.deb *.ddeb 2>/dev/null | sort)
wanted=$(printf '%s\n' "${expected_files[@]}" | sort)
if [ "$built" != "$wanted" ]; then
  echo "FAIL: the packages built differ (< expected, > built):" >&2
  diff <(echo "$wanted") <(echo "$built") >&2 || true
  exit 1
fi
deb() { echo "$work/${1}_${version}_$arch.deb"; }
ddeb() { echo "$work/$1-dbgsym_${version}_$arch.ddeb"; }

# --- Control fields and dependencies ---------------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
depends_names() { tr ',|' '\n' <<<"$(field "$1" Depends)" | sed 's/^ *//; s/ .*//' | sort -u; }
needs() { # needs PACKAGE NAME...: each NAME is among PACKAGE's dependencies
  local package=$1 names
  shift
  names=$(depends_names "$(deb "$package")")
  for name in "$@"; do grep -qxF "$name" <<<"$names" || fail "$package: Depends lacks $name: $(field "$(deb "$package")" Depends)"; done
}
for package in "${packages[@]}"; do
  file=$(deb "$package")
  [ "$(field "$file" Package)" = "$package" ] || fail "$package: Package: $(field "$file" Package)"
  [ "$(field "$file" Version)" = "$version" ] || fail "$package: Version: $(field "$file" Version)"
  [ "$(field "$file" Architecture)" = "$arch" ] || fail "$package: Architecture: $(field "$file" Architecture)"
  grep -Eq '^.+ <[^ @]+@[^ @]+>$' <<<"$(field "$file" Maintainer)" || fail "$package: Maintainer: $(field "$file" Maintainer)"
  [ -n "$(field "$file" Section)" ] || fail "$package: no Section"
  [ "$package" = libquorinlib1 ] || grep -qF "libquorinlib1 (= $version)" <<<"$(field "$file" Depends)" \
    || fail "$package: Depends does not name libquorinlib1 (= $version): $(field "$file" Depends)"
done
needs zarvex libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libsqlite3-0
needs zarvexd libc6 libstdc++6 libqt6core6 libqt6network6 libqt6dbus6 libsqlite3-0 adduser
needs libquorinlib1 libc6 libstdc++6 libqt6core6 libqt6network6 libqt6gui6 libqt6widgets6
needs libquorinlib-dev qt6-base-dev
depends_names "$(deb zarvexd)" | grep -Eq '^libqt6(gui|widgets)6$' && fail "zarvexd depends on Qt Gui: $(field "$(deb zarvexd)" Depends)"
grep -q dbus <<<"$(field "$(deb zarvex)" Recommends)" || fail "zarvex: Recommends: $(field "$(deb zarvex)" Recommends)"
for package in "${with_binaries[@]}"; do
  file=$(ddeb "$package")
  dpkg-deb -c "$file" | grep -Eq "^l.* \./usr/share/doc/$package-dbgsym -> $package$" \
    || fail "$package-dbgsym: no documentation link to $package"
  [ "$(field "$file" Package)" = "$package-dbgsym" ] || fail "$package-dbgsym: Package: $(field "$file" Package)"
  grep -qF "$package (= $version)" <<<"$(field "$file" Depends)" || fail "$package-dbgsym: Depends: $(field "$file" Depends)"
done

# --- Files: each installed file in exactly one package -------------------------------------------
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./||'; }
for package in "${packages[@]}"; do contents "$(deb "$package")" | sed "s|$| $package|"; done | sort >"$work/owners"
while read -r line; do fail "in two packages: $line"; done < <(awk '{print $1}' "$work/owners" | uniq -d)
DESTDIR="$work/installed" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
  || { cat "$work/install.log" >&2; exit 1; }
installed=$(cd "$work/installed" && find . ! -type d | sed 's|^\./||' | sort)
packaged=$(awk '{print $1}' "$work/owners" | sort -u)
if [ "$installed" != "$packaged" ]; then
  fail "packaged files differ from the installed ones (< installed, > packaged; a rule without a component?):"
  diff <(echo "$installed") <(echo "$packaged") >&2 || true
fi
while read -r line; do fail "outside /usr: $line"; done < <(grep -v '^usr/' "$work/owners")
owner() { awk -v f="$1" '$1 == f {print $2}' "$work/owners"; }
for pair in usr/bin/zarvex:zarvex usr/bin/cardsim:zarvex usr/share/zarvex/sample.acars:zarvex \
            usr/share/applications/com.tollaris.Zarvex.desktop:zarvex usr/share/man/man1/zarvex.1.gz:zarvex \
            usr/bin/zarvexd:zarvexd usr/lib/systemd/system/zarvexd.service:zarvexd \
            usr/share/man/man8/zarvexd.8.gz:zarvexd \
            usr/$libdir/libQuorinlib.so.1:libquorinlib1 usr/$libdir/libQuorinSession.so.1.0.0:libquorinlib1 \
            usr/$libdir/libQuorinlib.so:libquorinlib-dev usr/include/Quorinlib/cardctl/quorin.h:libquorinlib-dev \
            usr/$libdir/cmake/Quorinlib/QuorinlibConfig.cmake:libquorinlib-dev \
            usr/$libdir/pkgconfig/Quorinlib.pc:libquorinlib-dev; do
  [ "$(owner "${pair%%:*}")" = "${pair#*:}" ] || fail "${pair%%:*} is in \"$(owner "${pair%%:*}")\", not in ${pair#*:}"
done
while read -r line; do fail "man page not gzipped: $line"; done < <(grep -E '^usr/share/man/' "$work/owners" | grep -v '\.gz ')
for package in "${packages[@]}"; do
  for doc in copyright changelog.gz; do
    [ "$(owner "usr/share/doc/$package/$doc")" = "$package" ] || fail "$package lacks usr/share/doc/$package/$doc"
  done
done

# --- Unpacked: stripped binaries, their debug information, libraries, scripts, unit --------------
root="$work/root"
for package in "${packages[@]}"; do dpkg-deb -x "$(deb "$package")" "$root"; done
for package in "${with_binaries[@]}"; do dpkg-deb -x "$(ddeb "$package")" "$work/debug"; done
for binary in usr/bin/zarvex usr/bin/zarvexd usr/bin/cardsim usr/$libdir/libQuorinlib.so.1.0.0 usr/$libdir/libQuorinSession.so.1.0.0; do
  description=$(file -b "$root/$binary")
  grep -q ', stripped' <<<"$description" || fail "$binary is not stripped: $description"
  id=$(readelf -n "$root/$binary" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
  [ -n "$id" ] && [ -f "$work/debug/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" ] \
    || fail "$binary: no debug file for build id \"$id\" in the -dbgsym packages"
done
for library in libQuorinlib libQuorinSession; do
  soname=$(readelf -d "$root/usr/$libdir/$library.so.1.0.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "$library.so.1" ] || fail "$library: SONAME \"$soname\""
done
control="$work/control-libquorinlib1"
dpkg-deb -e "$(deb libquorinlib1)" "$control"
for library in libQuorinlib libQuorinSession; do
  grep -qxF "$library 1 libquorinlib1 (>= $version)" "$control/shlibs" || fail "shlibs: $(cat "$control/shlibs")"
done
grep -qx 'activate-noawait ldconfig' "$control/triggers" || fail "libquorinlib1 has no ldconfig trigger"
dpkg-deb -e "$(deb zarvexd)" "$work/control-zarvexd"
for script in postinst prerm postrm; do
  [ -x "$work/control-zarvexd/$script" ] || fail "zarvexd has no executable $script"
done
unit="$root/usr/lib/systemd/system/zarvexd.service"
for line in 'ExecStart=/usr/bin/zarvexd --config-dir /etc/zarvexd' 'User=zarvexd' 'Documentation=man:zarvexd(8)'; do
  grep -qxF "$line" "$unit" || fail "zarvexd.service lacks \"$line\""
done
zcat "$root/usr/share/doc/zarvex/changelog.gz" | head -n 1 | grep -q "^zarvex ($version) " \
  || fail "changelog does not begin with $version: $(zcat "$root/usr/share/doc/zarvex/changelog.gz" | head -n 1)"
head -n 1 "$root/usr/share/doc/zarvex/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "copyright is not in the machine-readable format"

# The programs run from the unpacked packages, taking the card control from them: zarvexd needs
# only the session library, the desktop program the widget library too.
for pair in zarvexd:libQuorinSession zarvex:libQuorinlib cardsim:libQuorinSession; do
  program=${pair%%:*} lib=${pair#*:}
  library=$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/$program" | awk -v l="$lib.so.1" '$1 == l {print $3}')
  if [ -z "$library" ] || [ "$(realpath "$library")" != "$(realpath "$root/usr/$libdir/$lib.so.1")" ]; then
    fail "$program takes $lib.so.1 from ${library:-nowhere}"
  fi
  out=$(env -u LD_LIBRARY_PATH -u DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/$program" --version 2>&1) \
    && [ "$out" = "$program $version" ] || fail "$program --version from the package: $out"
done

# apt accepts them on this machine: every dependency resolves (a simulation, nothing changes).
debs=()
for package in "${packages[@]}"; do debs+=("$(deb "$package")"); done
if ! sim=$(apt-get install --simulate --no-install-recommends "${debs[@]}" 2>&1); then
  fail "apt-get install --simulate: $sim"
else
  for package in "${packages[@]}"; do grep -q "^Inst $package " <<<"$sim" || fail "apt would not install $package: $sim"; done
fi

# --- lintian ----------------------------------------------------------------------------------------
# packaging/README.md lists each warning lintian may still give, as "| `package` | `tag` | why |".
explained=$(sed -n 's/^| `\([^`]*\)` | `\([^`]*\)` |.*/\1 \2/p' "$source_dir/packaging/README.md")
lintian_out="$work/lintian.txt"
# Its exit status is 1 for an error found, above that for a failure of its own.
status=0
lintian --no-tag-display-limit "$work"/*.deb "$work"/*.ddeb >"$lintian_out" 2>"$work/lintian.err" || status=$?
[ "$status" -le 1 ] || fail "lintian failed ($status): $(cat "$lintian_out" "$work/lintian.err")"
grep -q '^E: ' "$lintian_out" && fail "lintian errors: $(grep '^E: ' "$lintian_out")"
while read -r package tag; do
  package=${package%:}
  package=${package% (*}
  grep -qxF "$package $tag" <<<"$explained" \
    || fail "lintian warning not explained in packaging/README.md: $package $tag ($(grep -F "W: $package" "$lintian_out" | grep -F " $tag" | head -n 1))"
done < <(sed -n 's/^W: \([^ ]*\)\( ([^)]*)\)\{0,1\}: \([^ ]*\).*/\1 \3/p' "$lintian_out" | sort -u)
echo "lintian:"
cat "$lintian_out"

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "the packages in $work are complete"
