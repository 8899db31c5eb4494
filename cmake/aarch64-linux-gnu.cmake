# Cross build for the board's processor (64-bit ARM Linux) with Debian's cross toolchain
# (crossbuild-essential-arm64) and the arm64 development packages installed beside the
# host's (dpkg --add-architecture arm64): scripts/arm64-check.sh installs both and uses this.
# Test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for the arm64 packages")

# CTest and the test discovery run the test programs through the emulator; the programs
# the tests start themselves run through the kernel's binfmt handler for arm64.
find_program(SONAVOR_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SONAVOR_QEMU_AARCH64})

# JUCE's modules are sources, the same for every architecture: the host's package
# describes them (its helper executables are never run by this build).
file(GLOB SONAVOR_JUCE_CONFIG_DIRS /usr/lib/x86_64-linux-gnu/cmake/JUCE-*)
if(SONAVOR_JUCE_CONFIG_DIRS)
    list(GET SONAVOR_JUCE_CONFIG_DIRS 0 SONAVOR_JUCE_CONFIG_DIR)
    set(JUCE_DIR ${SONAVOR_JUCE_CONFIG_DIR} CACHE PATH "JUCE's CMake package")
endif()

# Multiply-adds are never fused into one rounding, as on x86-64, where the engine's code
# has no fused multiply-add to use: the same expressions round the same on both processors.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")
