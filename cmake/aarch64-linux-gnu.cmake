# Cross-compiles for 64-bit ARM Linux with Debian's aarch64 cross compiler,
# against the arm64 libraries of the multiarch archive (installed beside the
# amd64 ones: headers in /usr/include, libraries in /usr/lib/aarch64-linux-gnu).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(QUILLO_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${QUILLO_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLO_CROSS_TRIPLE}-g++)
# Searches lib/aarch64-linux-gnu under each prefix, never the amd64 libraries.
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLO_CROSS_TRIPLE})
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QUILLO_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")

# Test programs and the render tool run through qemu's user-mode emulator,
# with the machine's own root as the library prefix: the arm64 loader and
# libraries are installed at their multiarch places there (Mesa's drivers
# included). The cross compiler's /usr/aarch64-linux-gnu is no prefix to run
# with: its loader comes from an older glibc build than the multiarch
# libc.so.6 it would then load, the two disagree on the loader's private data
# layout, and pthread_create spins for ever. "-L /" also overrides a
# QEMU_LD_PREFIX left in the environment.
find_program(QUILLO_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLO_QEMU_AARCH64} -L /)

# Release at -O2, as the Linux build optimises: GCC 12 at -O3 reports a false
# -Wrestrict inside std::string's operator+ (GCC bug 105329).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of Release builds")
