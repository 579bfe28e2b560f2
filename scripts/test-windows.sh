#!/usr/bin/env bash
# Runs the Windows program under Wine from ./build-windows (or $WIN_BUILD_DIR), built by
# scripts/build-windows.sh: every Windows test suite (ctest runs each .exe with Wine's
# 64-bit loader, with its GoogleTest summary), then the tool's --version and --help.
# Wine keeps its prefix in the build folder; its first start there takes a while.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath -m "${WIN_BUILD_DIR:-build-windows}")
bin=$build_dir/bin
wine64=/usr/lib/wine/wine64

export WINEPREFIX=$build_dir/wine
export WINEDEBUG=-all
# No Mono or Gecko: nothing here needs .NET or a browser engine, and Wine would offer
# to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The suites need no window, and Wine needs no display for them.
unset DISPLAY

fail() { echo "test-windows: $*" >&2; exit 1; }

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== Making the Wine prefix in $WINEPREFIX"
    "$wine64" wineboot --init >/dev/null 2>&1 || true
    wineserver -w
fi

echo "== The Windows test suites under Wine"
ctest --test-dir "$build_dir" --output-on-failure -j "${WIN_TEST_JOBS:-2}" "$@"

echo "== korvane-config-tool.exe --version and --help under Wine"
version=$(sed -n 's/^project(KorvaneConfigTool VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
printed=$("$wine64" "$bin/korvane-config-tool.exe" --version | tr -d '\r') || fail "--version failed"
[ "$(head -n 1 <<<"$printed")" = "korvane-config-tool $version" ] ||
    fail "--version printed '$(head -n 1 <<<"$printed")', not 'korvane-config-tool $version'"
printed=$("$wine64" "$bin/korvane-config-tool.exe" --help | tr -d '\r') || fail "--help failed"
grep -q "^Usage: korvane-config-tool " <<<"$printed" || fail "--help printed no usage line: $printed"
grep -q "WinUSB" <<<"$printed" || fail "--help does not tell about WinUSB: $printed"
echo "--version and --help: fine"
