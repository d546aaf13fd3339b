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
# Needs cmake, g++ and, for the others, Debian's g++-aarch64-linux-gnu,
# g++-arm-linux-gnueabihf, g++-arm-linux-gnueabi,
# g++-mingw-w64-x86-64-posix, qemu-user-static and wine. The binaries are
# static, so they run on any Linux of their processor (older C libraries
# included) and on Windows without MinGW's DLLs.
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
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DNETSIFT_TESTS=OFF \
    -DNETSIFT_BENCH=OFF -DNETSIFT_WERROR=ON -DCMAKE_EXE_LINKER_FLAGS=-static \
    ${toolchain:+-DCMAKE_TOOLCHAIN_FILE=$root/$toolchain} >/dev/null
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
