#!/usr/bin/env bash
# One command for the tests on a fresh machine: installs what is missing, builds,
# and runs every test (under a virtual display, for the tests that show windows).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/build.sh
cd "${BUILD_DIR:-build}"
bash ../scripts/with-xvfb.sh ctest --output-on-failure -j 4
