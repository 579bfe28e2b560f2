#!/usr/bin/env bash
# Cross-builds the 64-bit Windows program on Debian 12: the tool proper, the simulator
# edition, the engine's test suites and the installer, into ./build-windows (or
# $WIN_BUILD_DIR). Run as root on a fresh machine, it installs the Debian packages it
# needs first. Third-party code comes from Debian alone: JUCE from juce-modules-source,
# zlib from libz-mingw-w64-dev, and the other libraries from Debian's source packages,
# built once per build folder into <build>/deps and reused after that.
#
# The long compile step (JUCE and our code) holds /tmp/korvane-build.lock, so other
# builds on this machine take turns with it; the small C libraries build beside them.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
build_dir=$(realpath -m "${WIN_BUILD_DIR:-build-windows}")
deps=$build_dir/deps
lock=/tmp/korvane-build.lock
jobs=$(nproc)
host=x86_64-w64-mingw32

step() { echo "== $*"; }
locked() { flock "$lock" nice -n 10 "$@"; }

install_packages() {
    local packages=(
        g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
        libz-mingw-w64-dev wine64 wine nsis dpkg-dev
        cmake ninja-build pkg-config make autoconf automake libtool nasm
        juce-modules-source googletest librsvg2-bin imagemagick sox lame xvfb xauth x11-utils
        xdotool tesseract-ocr tesseract-ocr-eng # the journeys under Wine
    )
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages (install them as root): ${missing[*]}" >&2
        exit 1
    fi
    step "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# apt-get source needs a deb-src entry. It is made from the machine's own first
# Debian source stanza, so the mirror this machine already uses serves the sources too.
enable_deb_src() {
    local list=/etc/apt/sources.list.d/korvane-deb-src.sources
    [ -f "$list" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt has no deb-src entry; run this script once as root" >&2
        exit 1
    fi
    awk 'BEGIN { RS=""; ORS="\n\n" } NR == 1 { sub(/Types: deb/, "Types: deb-src"); print }' \
        /etc/apt/sources.list.d/debian.sources >"$list"
    apt-get update -q
}

# Debian's source package NAME, unpacked once into <build>/sources.
fetch_source() {
    local name=$1 dir
    mkdir -p "$build_dir/sources"
    dir=$(find "$build_dir/sources" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -n1)
    if [ -z "$dir" ]; then
        (cd "$build_dir/sources" && apt-get source -q "$name" >/dev/null)
        dir=$(find "$build_dir/sources" -maxdepth 1 -mindepth 1 -type d -name "$name-*" | head -n1)
    fi
    echo "$dir"
}

# Each library is built once per build folder; a stamp file marks it done.
built() { [ -f "$deps/.stamps/$1" ]; }
mark_built() { mkdir -p "$deps/.stamps"; touch "$deps/.stamps/$1"; }

# Starts building library $1 from Debian's source package $2: false when it was built
# already; else sets $dir to its source folder and empties its build folder.
begin_dep() {
    built "$1" && return 1
    step "Building $1 for Windows"
    dir=$(fetch_source "$2") || exit 1
    rm -rf "$build_dir/dep-builds/$1"
}

autotools_dep() {
    local name=$1 src=$2 dir; shift 2
    begin_dep "$name" "$src" || return 0
    mkdir -p "$build_dir/dep-builds/$name"
    (cd "$build_dir/dep-builds/$name" \
        && CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig CPPFLAGS="-I$deps/include" LDFLAGS="-L$deps/lib ${DEP_LDFLAGS:-}" \
           "$dir/configure" --host=$host --prefix="$deps" "$@" >configure.log \
        && for part in ${DEP_PARTS:-.}; do
               nice -n 10 make -C "$part" -j"$jobs" >>make.log 2>&1 && make -C "$part" install >>install.log || exit 1
           done)
    mark_built "$name"
}

cmake_dep() {
    local name=$1 src=$2 dir; shift 2
    begin_dep "$name" "$src" || return 0
    cmake -S "$dir" -B "$build_dir/dep-builds/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
          -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_PREFIX_PATH="$deps" "$@" >/dev/null
    nice -n 10 cmake --build "$build_dir/dep-builds/$name" -j"$jobs" >/dev/null
    cmake --install "$build_dir/dep-builds/$name" >/dev/null
    mark_built "$name"
}

build_dependencies() {
    mkdir -p "$deps/include" "$deps/lib"
    autotools_dep libusb libusb-1.0 --enable-static --disable-shared
    autotools_dep ogg libogg --enable-static --disable-shared
    autotools_dep vorbis libvorbis --enable-static --disable-shared --disable-docs --disable-examples \
        --disable-oggtest --with-ogg="$deps"
    autotools_dep flac flac --enable-static --disable-shared --disable-ogg --disable-programs \
        --disable-examples --disable-cpplibs --disable-doxygen-docs --disable-stack-smash-protection
    autotools_dep png libpng1.6 --enable-static --disable-shared \
        CPPFLAGS="-I$deps/include"
    cmake_dep jpeg libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DWITH_SIMD=OFF
    # JUCE reads JPEG with the library's internal declarations, as Debian's
    # libjpeg62-turbo-dev installs them. It includes jpeglib.h inside a namespace of its
    # own after windows.h, and takes `boolean` from there: jconfig.h must declare it even
    # when rpcndr.h already has (the same unsigned char, so nothing changes for the
    # library itself).
    cp "$(fetch_source libjpeg-turbo)/jpegint.h" "$deps/include/"
    sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$deps/include/jconfig.h"
    # The loopback firmware service's cpp-httplib, header-only as its source has it
    # (Debian's libcpp-httplib-dev holds only the declarations; its library is Linux's).
    cp "$(fetch_source cpp-httplib)/httplib.h" "$deps/include/"
    # libcurl as the DLL the tool loads at its first exchange (libcurl-4.dll), with
    # Windows' own TLS (Schannel), Windows' threads for its name lookups, and no other
    # library beside it; its curl program is not needed.
    DEP_PARTS="lib include" DEP_LDFLAGS="-static-libgcc" autotools_dep curl curl --enable-shared --disable-static \
        --with-schannel --without-zlib --without-brotli --without-zstd \
        --without-libpsl --without-libidn2 --without-nghttp2 --without-libssh2 --without-librtmp \
        --disable-ldap --disable-ldaps --disable-rtsp --disable-dict --disable-telnet --disable-tftp \
        --disable-pop3 --disable-imap --disable-smtp --disable-gopher --disable-mqtt --disable-manual \
        --disable-docs --enable-threaded-resolver --disable-pthreads
}

configure_and_build() {
    step "Configuring the Windows build in $build_dir"
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake" \
          -DKORVANE_WINDOWS_DEPS="$deps" -DKORVANE_BUILD_BENCHMARKS=OFF "$@" >/dev/null
    step "Building the Windows program"
    locked cmake --build "$build_dir" -j"$jobs"
}

start=$(date +%s)
install_packages
enable_deb_src
build_dependencies
step "Dependencies ready after $(( $(date +%s) - start )) s"
[ "${WIN_DEPS_ONLY:-0}" = 1 ] && exit 0
configure_and_build "$@"
step "Windows build done after $(( $(date +%s) - start )) s"
