#!/usr/bin/env bash
# Tests the Windows build under wine: its unit tests as a Windows program,
# then the end-to-end tests of the native build pointed at the .exe files.
# Usage: tests/run_windows.sh WINDOWS_BUILD NATIVE_BUILD
set -euo pipefail
windows=$(cd "${1:-build-windows}" && pwd)
native=$(cd "${2:-build}" && pwd)
# A wine prefix of our own, made on first use.
export WINEPREFIX="$windows/wineprefix"
export WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
# The loader of the build's kind: the 64-bit build runs in a 64-bit prefix
# through wine64 itself (Debian's "wine" takes the 32-bit loader as soon as
# wine's 32-bit side is installed, which a prefix made without it cannot
# run); the 32-bit build in a 32-bit prefix through "wine".
if [ "${WINEARCH:-win64}" = win32 ]; then
  export SYSOPKIT_WINE=wine
else
  export WINEARCH=win64
  if [ -x /usr/lib/wine/wine64 ]; then
    export SYSOPKIT_WINE=/usr/lib/wine/wine64 WINELOADER=/usr/lib/wine/wine64
  else
    export SYSOPKIT_WINE=wine
  fi
fi
# Wine writes menu entries and file types into the user's folders; it gets
# a home of its own, and no menu builder.
export HOME="$windows/wine-home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export WINEDLLOVERRIDES="winemenubuilder.exe=d"
mkdir -p "$HOME"
# Wine's server keeps a folder in /tmp (wine-XXXXXX, its name kept in the
# prefix's file "wineserver"; even asking a server that is not there to end
# makes it): the folder of our prefix goes with the server at the end.
wine_leftovers=$(cd "$(dirname "$0")/../tools" && pwd)/wine-leftovers.sh
leave_no_wine() {
  wineserver --kill > /dev/null 2>&1 || true
  wineserver --wait > /dev/null 2>&1 || true
  bash "$wine_leftovers" "$WINEPREFIX"
}
# One wine server for the whole run: made ready first and kept alive, so that
# programs started in quick succession never meet a server on its way out.
wineserver --kill > /dev/null 2>&1 || true
wineserver --wait > /dev/null 2>&1 || true
trap leave_no_wine EXIT
wineserver --persistent
"$SYSOPKIT_WINE" wineboot --init > /dev/null 2>&1 || true
echo "Unit tests, Windows build, under wine:"
(cd "$windows" && "$SYSOPKIT_WINE" tests/unit_tests.exe --gtest_brief=1)
echo
echo "End-to-end tests against the Windows programs, under wine:"
cd "$native"
SYSOPKIT_WINDOWS_BIN="$windows/bin" ctest -L e2e --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
