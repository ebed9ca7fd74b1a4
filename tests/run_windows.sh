#!/usr/bin/env bash
# Tests the Windows build under wine: its unit tests as a Windows program,
# then the end-to-end tests of the native build pointed at the .exe files.
# Usage: tests/run_windows.sh WINDOWS_BUILD NATIVE_BUILD
set -euo pipefail
windows=$(cd "${1:-build-windows}" && pwd)
native=$(cd "${2:-build}" && pwd)
# A wine prefix, home and loader of the build's own.
source "$(dirname "$0")/../tools/wine-env.sh"
wine_start "$windows" "${WINEARCH:-win64}"
# One wine server for the whole run: made ready first and kept alive, so that
# programs started in quick succession never meet a server on its way out;
# it and its folder in /tmp go at the end.
wine_end
trap wine_end EXIT
wineserver --persistent
"$SYSOPKIT_WINE" wineboot --init > /dev/null 2>&1 || true
echo "Unit tests, Windows build, under wine:"
(cd "$windows" && "$SYSOPKIT_WINE" tests/unit_tests.exe --gtest_brief=1)
echo
echo "End-to-end tests against the Windows programs, under wine:"
cd "$native"
SYSOPKIT_WINDOWS_BIN="$windows/bin" ctest -L e2e --output-on-failure -j "$(nproc 2>/dev/null || echo 2)"
