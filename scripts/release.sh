#!/usr/bin/env bash
# Builds the release binaries into dist/: static programs for linux-x86_64,
# linux-aarch64, linux-armhf (ARMv7 and later), linux-armv6 (every
# Raspberry Pi, the ARMv6 Pi 1 and Zero included) and windows-x86_64, each
# smoke-tested on the bundled example (natively, under qemu-user - the armv6
# one on the Pi 1's processor, -cpu arm1176 - or under wine in a wine prefix
# of its own, made for the test and removed after it), with their SHA-256
# sums in dist/SHA256SUMS.
#
#   scripts/release.sh [TARGET...]     (default: all five)
#
# Needs cmake, g++, zlib1g-dev and, for the others, Debian's
# g++-aarch64-linux-gnu, g++-arm-linux-gnueabihf, g++-arm-linux-gnueabi,
# g++-mingw-w64-x86-64-posix, libz-mingw-w64-dev, qemu-user-static and wine.
# The zlib of a Linux cross target is Debian's zlib1g-dev of its
# architecture, downloaded and unpacked into build-release-zlib-ARCH (the
# architecture is added to dpkg's list first, which needs root, when it is
# not there yet). The binaries are static, so they run on any Linux of their
# processor (older C libraries included) and on Windows without MinGW's
# DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(sed -n 's/^project(netsift VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
jobs=$(nproc)
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(linux-x86_64 linux-aarch64 linux-armhf linux-armv6 windows-x86_64)

toolchain_of() {
  case $1 in
    linux-x86_64) echo "" ;;
    linux-aarch64) echo cmake/toolchains/aarch64.cmake ;;
    linux-armhf) echo cmake/toolchains/armhf.cmake ;;
    linux-armv6) echo cmake/toolchains/armv6.cmake ;;
    windows-x86_64) echo cmake/toolchains/mingw64.cmake ;;
    *) echo "unknown target $1" >&2; return 1 ;;
  esac
}

# Debian's architecture and triplet of a Linux cross target, for its zlib.
zlib_arch_of() {
  case $1 in
    linux-aarch64) echo "arm64 aarch64-linux-gnu" ;;
    linux-armhf) echo "armhf arm-linux-gnueabihf" ;;
    linux-armv6) echo "armel arm-linux-gnueabi" ;;
  esac
}

# Sets zlib_args to the CMake arguments that name the target's zlib: for a
# Linux cross target Debian's zlib1g-dev of its architecture, unpacked (an
# install would pull the target's C library, which must be the very version
# of the host's); none otherwise.
zlib_args=()
updated=0
zlib_for() {
  zlib_args=()
  local target
  target=$(zlib_arch_of "$1")
  [ -n "$target" ] || return 0
  local arch=${target% *} triplet=${target#* } dir=$root/build-release-zlib-${target% *}
  if [ ! -e "$dir/usr/lib/$triplet/libz.a" ]; then
    if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
      echo "adding the architecture $arch to dpkg, for zlib1g-dev:$arch"
      dpkg --add-architecture "$arch"
      updated=0
    fi
    if [ $updated = 0 ]; then apt-get update >/dev/null && updated=1; fi
    rm -rf "$dir" && mkdir -p "$dir/deb"
    (cd "$dir/deb" && apt-get download "zlib1g-dev:$arch" >/dev/null)
    dpkg-deb -x "$dir"/deb/zlib1g-dev_*.deb "$dir"
  fi
  zlib_args=(-DZLIB_INCLUDE_DIR="$dir/usr/include"
             -DZLIB_LIBRARY="$dir/usr/lib/$triplet/libz.a")
}

runner_of() {
  case $1 in
    linux-x86_64) echo "" ;;
    linux-aarch64) echo qemu-aarch64-static ;;
    linux-armhf) echo qemu-arm-static ;;
    linux-armv6) echo qemu-arm-static -cpu arm1176 ;;
    windows-x86_64) echo wine ;;
  esac
}

# Runs the binary on a copy of examples/ and compares the route file with
# the one the example expects. Wine runs in a prefix of its own in the
# temporary directory, so that the user's own prefix stays untouched.
smoke_test() {
  local binary=$1 runner=$2 work
  work=$(mktemp -d)
  mkdir "$work/example" "$work/wine"
  cp -r examples/. "$work/example/"
  rm -f "$work/example/route.cfg"
  local status=0
  (cd "$work/example" && WINEPREFIX="$work/wine" WINEDEBUG=-all \
    $runner "$binary" netsift.nsc >"$work/console.out" 2>&1) || status=$?
  case $runner in
    wine*) WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true ;;
  esac
  if [ $status != 0 ]; then
    echo "smoke test of $binary: exit status $status"
    cat "$work/console.out"
  elif ! cmp -s "$work/example/route.cfg" examples/route.cfg.expected; then
    echo "smoke test of $binary: route.cfg differs from examples/route.cfg.expected"
    status=1
  fi
  rm -rf "$work"
  return $status
}

mkdir -p dist
for target in "${targets[@]}"; do
  toolchain=$(toolchain_of "$target")
  build=build-release-$target
  echo "=== $target"
  zlib_for "$target"
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNETSIFT_TESTS=OFF \
    -DNETSIFT_BENCH=OFF -DNETSIFT_WERROR=ON -DCMAKE_EXE_LINKER_FLAGS=-static \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE=$root/$toolchain} \
    ${zlib_args[@]+"${zlib_args[@]}"} >/dev/null
  cmake --build "$build" -j"$jobs" --target netsift >/dev/null
  suffix=""
  [ "$target" = windows-x86_64 ] && suffix=.exe
  out=dist/netsift-$version-$target$suffix
  strip_tool=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' "$build/CMakeCache.txt")
  cp "$build/netsift$suffix" "$out"
  "${strip_tool:-strip}" "$out"
  smoke_test "$root/$out" "$(runner_of "$target")"
  echo "$out: $(stat -c %s "$out") bytes, smoke test passed"
done
(cd dist && sha256sum netsift-"$version"-* >SHA256SUMS && cat SHA256SUMS)
