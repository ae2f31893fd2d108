#!/bin/sh
# zarvexd needs no window system: neither it nor any library it loads is Qt Gui or Qt Widgets,
# and it starts with no display and no QT_QPA_PLATFORM.
# Usage: check_no_window_system.sh <zarvexd>
set -u
program=$1
libraries=$(ldd "$program") || { echo "ldd failed on $program"; exit 1; }
if echo "$libraries" | grep -E 'libQt6(Widgets|Gui)\.so'; then
    echo "zarvexd loads Qt Gui or Qt Widgets (above)"
    exit 1
fi
# NEEDED entries of the program itself, read from the file.
if readelf -d "$program" | grep NEEDED | grep -E 'libQt6(Widgets|Gui)|libGL|libOpenGL'; then
    echo "zarvexd names a window-system library itself (above)"
    exit 1
fi
version=$(env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$program" --version) || {
    echo "zarvexd --version failed without a display"
    exit 1
}
case $version in
zarvexd\ *) ;;
*) echo "unexpected version line: $version"; exit 1 ;;
esac
echo "ok: $version, no Qt Gui, no Qt Widgets"
