#!/usr/bin/env bash
# Installs the built tree into a fresh prefix and checks what lands there: every file and no
# other, programs that find their libraries from the prefix alone, a service unit that names the
# prefix, a desktop entry and metainfo the validators accept, man pages without warnings, and the
# control's headers compiling through its pkg-config file.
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
  "$libdir/libQuorinlib.so"
  "$libdir/cmake/Quorinlib/QuorinlibConfig.cmake"
  "$libdir/cmake/Quorinlib/QuorinlibConfigVersion.cmake"
  "$libdir/pkgconfig/Quorinlib.pc"
  lib/systemd/system/zarvexd.service
  share/applications/com.tollaris.Zarvex.desktop
  share/doc/zarvex/README.md
  share/doc/zarvex/README.zarvexd.md
  share/icons/hicolor/scalable/apps/com.tollaris.Zarvex.svg
  share/man/man1/cardsim.1
  share/man/man1/zarvex.1
  share/man/man8/zarvexd.8
  share/metainfo/com.tollaris.Zarvex.metainfo.xml
  share/zarvex/sample.acars
)
# The session layer of the control, once it is a library of its own.
if [ -e "$build/cardctl/libQuorinSession.so" ]; then
  expected+=("$libdir/libQuorinSession.so")
fi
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

# The unit starts the program of this prefix.
exec_start=$(grep '^ExecStart=' "$prefix/lib/systemd/system/zarvexd.service" || true)
[ "$exec_start" = "ExecStart=$prefix/bin/zarvexd --config-dir /etc/zarvexd" ] \
  || fail "zarvexd.service: $exec_start"

desktop-file-validate "$prefix/share/applications/com.tollaris.Zarvex.desktop" \
  || fail "desktop-file-validate"
if ! out=$(appstreamcli validate --no-net "$prefix/share/metainfo/com.tollaris.Zarvex.metainfo.xml" 2>&1); then
  fail "appstreamcli validate: $out"
fi
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/com.tollaris.Zarvex.metainfo.xml" \
  || fail "metainfo has no release $version"

# Man pages: formatted as lintian does, any warning of groff is a fault.
for page in man1/zarvex.1 man1/cardsim.1 man8/zarvexd.8; do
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
