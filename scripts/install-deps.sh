#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need. Idempotent.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache git
    clang libclang-rt-14-dev
    juce-modules-source
    libgtest-dev libgmock-dev libbenchmark-dev
    zlib1g-dev libpng-dev libjpeg-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libudev-dev
    # The board's devices on a desk: a clocked sound server with ALSA PCMs on top of it,
    # a virtual display and the screen's fonts.
    jackd2 libjack-jackd2-dev libasound2-plugins alsa-utils
    xvfb xauth x11-utils fonts-dejavu-core
    # Key presses into the instrument's window on the desk, as a person's keyboard sends them.
    xdotool
    # Real LV2 plug-ins for the plug-in module's tests: a DC-blocking filter among Steve
    # Harris's, and mda's effects and synthesizers with presets.
    swh-lv2 mda-lv2
    # Instruction counts of renders and benchmarks (scripts/callgrind-types.sh).
    valgrind
    # The machine's own real-time lateness beside the soak runs' xruns (cyclictest).
    rt-tests
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
echo "install-deps: installing ${missing[*]}"
"${as_root[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
