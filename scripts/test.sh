#!/usr/bin/env bash
# One command for the tests on a fresh machine: installs what is missing, builds,
# and runs every test (under a virtual display, for the tests that show windows).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/check-layers.sh
bash scripts/setup.sh
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
bash ../scripts/with-xvfb.sh ctest --output-on-failure -j 4

# The Debian package: built and checked, then installed, started and removed again as a
# user would (the package's apt-get install needs root, as the setup does).
cd - >/dev/null
bash scripts/package.sh
package_dir=${PACKAGE_BUILD_DIR:-build-package}
bash scripts/with-xvfb.sh bash tests/journeys/installed-tool.sh "$(ls "$package_dir"/*.deb)" "$package_dir/installed-tool"

# The same suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (same ccache): the first report fails its test, leaks are checked at each
# program's exit. Runtime options and suppressions: tests/sanitizers/.
BUILD_DIR=build-asan bash scripts/build.sh -DKORVANE_SANITIZE=ON -DKORVANE_BUILD_BENCHMARKS=OFF
(source tests/sanitizers/env.sh && cd build-asan && bash ../scripts/with-xvfb.sh ctest --output-on-failure -j 4)

# The Windows program, cross-built from Debian's sources into build-windows/ and tested
# under Wine: its suites, --version and --help, journeys in its window, the installer.
bash scripts/build-windows.sh
bash scripts/test-windows.sh
