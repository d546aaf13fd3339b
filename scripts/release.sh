#!/usr/bin/env bash
# Builds the release binaries into dist/: static programs for linux-x86_64,
# linux-aarch64, linux-armhf and windows-x86_64, each smoke-tested on the
# bundled example (natively, under qemu-user or under wine), with their
# SHA-256 sums in dist/SHA256SUMS.
#
#   scripts/release.sh [TARGET...]     (default: all four)
#
# Needs cmake, g++ and, for the others, Debian's g++-aarch64-linux-gnu,
# g++-arm-linux-gnueabihf, g++-mingw-w64-x86-64-posix, qemu-user-static and
# wine. The binaries are static, so they run on any Linux of their processor
# (older C libraries included) and on Windows without MinGW's DLLs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(sed -n 's/^project(netsift VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
jobs=$(nproc)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(linux-x86_64 linux-aarch64 linux-armhf windows-x86_64)

toolchain_of() {
  case $1 in
    linux-x86_64) echo "" ;;
    linux-aarch64) echo cmake/toolchains/aarch64.cmake ;;
    linux-armhf) echo cmake/toolchains/armhf.cmake ;;
    windows-x86_64) echo cmake/toolchains/mingw64.cmake ;;
    *) echo "unknown target $1" >&2; return 1 ;;
  esac
}

runner_of() {
  case $1 in
    linux-x86_64) echo "" ;;
    linux-aarch64) echo qemu-aarch64-static ;;
    linux-armhf) echo qemu-arm-static ;;
    windows-x86_64) echo wine ;;
  esac
}

# Runs the binary on a copy of examples/ and compares the route file with
# the one the example expects.
smoke_test() {
  local binary=$1 runner=$2 work
  work=$(mktemp -d)
  cp -r examples/. "$work/"
  rm -f "$work/route.cfg"
  local status=0
  (cd "$work" && WINEDEBUG=-all $runner "$binary" netsift.nsc >"$work/console.out" 2>&1) ||
    status=$?
  if [ $status != 0 ]; then
    echo "smoke test of $binary: exit status $status"
    cat "$work/console.out"
  elif ! cmp -s "$work/route.cfg" examples/route.cfg.expected; then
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
