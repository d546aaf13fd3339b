# Cross build for Linux on ARMv6 (Raspberry Pi 1, Zero, Zero W) with Debian's
# arm-linux-gnueabi (armel) compiler; tests run under qemu-user with
# qemu-arm-static -cpu arm1176, the Pi 1's processor. Debian's armhf
# compiler and its C library need ARMv7, which these boards lack. The armel
# C library and its soft-float calls run on every ARM from ARMv5TE on;
# ARMv6 gives the program's atomics their exclusive loads and stores, so
# that they are lock-free without the kernel's helpers.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static -cpu arm1176 -L /usr/arm-linux-gnueabi)
# 64-bit file offsets and inode numbers, so that large files and large
# directories read as on a 64-bit host. -Wno-psabi: GCC's notes that the
# passing of some arguments changed in GCC 7.1 concern code built by older
# compilers, and everything here is built by this one.
set(CMAKE_C_FLAGS_INIT "-march=armv6 -marm -D_FILE_OFFSET_BITS=64")
set(CMAKE_CXX_FLAGS_INIT "-march=armv6 -marm -D_FILE_OFFSET_BITS=64 -Wno-psabi")
