# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for 64-bit ARM Linux on a Debian amd64 machine, against the
# arm64 libraries of Debian's multiarch archive (scripts/install-deps aarch64
# or aarch64-full), with the tests run under qemu-user.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Multiarch keeps the arm64 libraries and headers under /usr beside the
# host's, in /usr/lib/aarch64-linux-gnu and /usr/include/aarch64-linux-gnu,
# so the root is / and the library architecture picks the arm64 ones;
# programs (moc, the host's tools) are the host's.
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the arm64 .pc files (and the architecture-free ones).
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Test programs, gtest_discover_tests and build-time programs run under
# qemu-user, which finds the arm64 loader and libraries where multiarch put
# them. No -L /usr/aarch64-linux-gnu: the cross compiler's own libc there
# does not match the multiarch one and Qt programs hang with it.
find_program(PELLOMAR_QEMU_AARCH64 qemu-aarch64-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PELLOMAR_QEMU_AARCH64})

# Qt's host tools (moc, uic, rcc) are the amd64 ones of the same Qt version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# The .deb is for the target, not for the machine that builds it.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
