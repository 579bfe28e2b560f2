#!/usr/bin/env bash
# Builds the Debian package of the tool proper into ./build-package (or
# $PACKAGE_BUILD_DIR), installed under /usr, and checks it: the udev rule opens every
# product id the tool's USB links accept, the desktop entry and the AppStream metainfo
# validate, and lintian finds no error. The package is <build dir>/<name>_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PACKAGE_BUILD_DIR:-build-package}
rule=packaging/70-korvane-config-tool.rules

# The ids live in the links' source; the rule must name each of them.
vendor=$(sed -n 's/.*vendorId = 0x\([0-9A-Fa-f]\{4\}\);.*/\1/p' src/device/UsbLink.cpp | tr 'A-F' 'a-f')
products=$(sed -n 's/.*productIds\[\] = {\(.*\)};.*/\1/p' src/device/UsbLink.cpp | grep -o '0x[0-9A-Fa-f]\{4\}' | cut -c3- | tr 'A-F' 'a-f')
[ -n "$vendor" ] && [ -n "$products" ] || { echo "package: no vendor or product ids read from src/device/UsbLink.cpp" >&2; exit 1; }
for product in $products; do
    grep -q "ATTR{idVendor}==\"$vendor\", ATTR{idProduct}==\"$product\", TAG+=\"uaccess\"" "$rule" ||
        { echo "package: $rule does not open $vendor:$product" >&2; exit 1; }
done

cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DKORVANE_BUILD_TESTS=OFF -DKORVANE_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

app_id=$(sed -n 's/^KORVANE_APP_ID:STRING=//p' "$build_dir/CMakeCache.txt")
desktop-file-validate "$build_dir/packaging/$app_id.desktop"
appstreamcli validate --no-net "$build_dir/packaging/$app_id.metainfo.xml"

rm -f "$build_dir"/*.deb
(cd "$build_dir" && cpack -G DEB >/dev/null)
deb=$(ls "$build_dir"/*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
# The service exchanges refuse to run without the options of libcurl 7.87.
dpkg-deb -f "$deb" Depends | grep -q 'libcurl4 (>= 7.87.0)' ||
    { echo "package: does not require libcurl4 (>= 7.87.0)" >&2; exit 1; }

# Errors fail the package; warnings are shown.
lintian --fail-on error --display-level '>=warning' "$deb"
echo "package: $deb"
