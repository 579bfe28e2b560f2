#!/usr/bin/env bash
# Installs the Debian packages the tool, the simulator edition and the tests need.
# Run as root on a fresh Debian 12 machine; does nothing when all are present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source libusb-1.0-0-dev libcurl4-openssl-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev umockdev libumockdev-dev
    xvfb xauth xdotool x11-utils imagemagick tesseract-ocr tesseract-ocr-eng sox lame bc
    clang-14 libclang-rt-14-dev libfuzzer-14-dev
    desktop-file-utils appstream lintian librsvg2-bin dpkg-dev file bash-completion
    gdb # a journey whose tool does not end shows where its threads wait
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
