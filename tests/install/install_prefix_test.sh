#!/usr/bin/env bash
# Installs the built tree into a fresh prefix and checks what lands there: every file and no
# other, programs that find their libraries from the prefix alone, libraries with their SONAME, a
# service unit that names the prefix, a desktop entry and metainfo the validators accept, man
# pages without warnings, and the control's headers compiling through its pkg-config file.
#
#   install_prefix_test.sh BUILD_DIR PREFIX LIBDIR VERSION
set -euo pipefail
build=$1 prefix=$2 libdir=$3 version=$4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >"$prefix.log" || { cat "$prefix.log" >&2; exit 1; }

expected=(
  bin/cardsim
  bin/zarvex
  bin/zarvexd
  "$libdir/cmake/Quorinlib/QuorinlibConfig.cmake"
  "$libdir/cmake/Quorinlib/QuorinlibConfigVersion.cmake"
  "$libdir/pkgconfig/Quorinlib.pc"
  lib/systemd/system/zarvexd.service
  share/applications/com.tollaris.Zarvex.desktop
  share/doc/zarvex/README.md
  share/doc/zarvexd/README.md
  share/icons/hicolor/scalable/apps/com.tollaris.Zarvex.svg
  share/man/man1/cardsim.1.gz
  share/man/man1/zarvex.1.gz
  share/man/man8/zarvexd.8.gz
  share/metainfo/com.tollaris.Zarvex.metainfo.xml
  share/zarvex/sample.acars
)
# The card control's libraries: the file, its SONAME and the unversioned name for the linker.
for library in libQuorinSession libQuorinlib; do
  expected+=("$libdir/$library.so" "$libdir/$library.so.1" "$libdir/$library.so.1.0.0")
done
# Every package's licence and changelog.
for package in zarvex zarvexd libquorinlib1 libquorinlib-dev; do
  expected+=("share/doc/$package/copyright" "share/doc/$package/changelog.gz")
done
# Headers: the ones a host includes and whatever of ours they include (the compile check below
# shows that nothing is missing).
for header in quorin.h quorin_types.h control_factory.h; do
  [ -f "$prefix/include/Quorinlib/cardctl/$header" ] || fail "include/Quorinlib/cardctl/$header missing"
done
installed=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | grep -v '^include/Quorinlib/cardctl/[^/]*\.h$' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$installed" != "$wanted" ]; then
  fail "installed files differ from the expected ones (< expected, > installed):"
  diff <(echo "$wanted") <(echo "$installed") >&2 || true
fi

# Programs: the run path finds our libraries in the prefix, with no help from the environment.
for program in zarvex zarvexd cardsim; do
  [ -x "$prefix/bin/$program" ] || { fail "bin/$program is not executable"; continue; }
  libraries=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/$program")
  if grep -q 'not found' <<<"$libraries"; then
    fail "bin/$program misses libraries:"; grep 'not found' <<<"$libraries" >&2
  fi
  while read -r library; do
    [ "$(dirname "$(realpath "$library")")" = "$(realpath "$prefix/$libdir")" ] \
      || fail "bin/$program takes $library from outside the prefix"
  done < <(awk '/libQuorin/ && $2 == "=>" {print $3}' <<<"$libraries")
done
if ! out=$(env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen "$prefix/bin/zarvexd" --version 2>&1) \
   || ! grep -q "$version" <<<"$out"; then
  fail "installed zarvexd --version: $out"
fi
if ! out=$(env -u LD_LIBRARY_PATH "$prefix/bin/cardsim" --help 2>&1) || ! grep -q -- '--recording' <<<"$out"; then
  fail "installed cardsim --help: $out"
fi

# The libraries: SONAME libQuorin*.so.1, the names as links to it, read-only files.
for library in libQuorinSession libQuorinlib; do
  soname=$(readelf -d "$prefix/$libdir/$library.so.1.0.0" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  [ "$soname" = "$library.so.1" ] || fail "$library: SONAME \"$soname\""
  [ "$(readlink "$prefix/$libdir/$library.so")" = "$library.so.1" ] || fail "$library.so does not name $library.so.1"
  [ "$(readlink "$prefix/$libdir/$library.so.1")" = "$library.so.1.0.0" ] || fail "$library.so.1 does not name the file"
  [ "$(stat -c %a "$prefix/$libdir/$library.so.1.0.0")" = 644 ] || fail "$library: mode $(stat -c %a "$prefix/$libdir/$library.so.1.0.0")"
done

# The unit starts the program of this prefix.
exec_start=$(grep '^ExecStart=' "$prefix/lib/systemd/system/zarvexd.service" || true)
[ "$exec_start" = "ExecStart=$prefix/bin/zarvexd --config-dir /etc/zarvexd" ] \
  || fail "zarvexd.service: $exec_start"

desktop-file-validate "$prefix/share/applications/com.tollaris.Zarvex.desktop" \
  || fail "desktop-file-validate"
# From the menu, the store and the log go to the user's data folder, not the menu's folder.
grep -qx 'Exec=zarvex --data-home' "$prefix/share/applications/com.tollaris.Zarvex.desktop" \
  || fail "desktop entry: $(grep '^Exec=' "$prefix/share/applications/com.tollaris.Zarvex.desktop")"
grep -q '<project_license>MIT</project_license>' "$prefix/share/metainfo/com.tollaris.Zarvex.metainfo.xml" \
  || fail "metainfo names no project licence"
if ! out=$(appstreamcli validate --no-net "$prefix/share/metainfo/com.tollaris.Zarvex.metainfo.xml" 2>&1); then
  fail "appstreamcli validate: $out"
fi
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/com.tollaris.Zarvex.metainfo.xml" \
  || fail "metainfo has no release $version"

# Man pages: formatted as lintian does, any warning of groff is a fault.
for page in man1/zarvex.1.gz man1/cardsim.1.gz man8/zarvexd.8.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
             man --warnings -E UTF-8 -l -Tutf8 -Z "$prefix/share/man/$page" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done

# The headers are complete on their own and reachable through pkg-config.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
if ! cflags=$(pkg-config --cflags Quorinlib) || ! libs=$(pkg-config --libs Quorinlib); then
  fail "pkg-config Quorinlib"
else
  [ "$(pkg-config --modversion Quorinlib)" = "$version" ] || fail "pkg-config version"
  grep -q -- "-lQuorinlib" <<<"$libs" || fail "pkg-config --libs: $libs"
  # shellcheck disable=SC2086
  printf '#include <cardctl/quorin.h>\n#include <cardctl/control_factory.h>\nint main() { return 0; }\n' \
    | c++ -std=c++20 -fPIC -fsyntax-only -x c++ $cflags - || fail "the headers do not compile with pkg-config's flags"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed" >&2
  exit 1
fi
echo "installed tree in $prefix is complete"
