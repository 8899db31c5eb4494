#!/usr/bin/env bash
# The engine on the board's processor: cross-builds the engine, presets, media and tools
# and their tests for 64-bit ARM with Debian's cross toolchain, runs the tests under
# qemu-user, then renders the reference patches and the factory set on arm64 and on this
# machine and compares the two renders of each.
#
#   scripts/arm64-check.sh            # everything (installs what is missing first)
#   JOBS=1 scripts/arm64-check.sh     # build jobs (default 2)
#   SECONDS_PER_RENDER=10 scripts/arm64-check.sh
#   REFERENCE_PATCHES=DIR scripts/arm64-check.sh   # also the comparison's engine_p*.json patches
#
# The arm64 build goes to build-arm64/, the renders and the comparison to build-arm64/renders/.
# Needs root (or sudo) for apt-get and for the kernel's handler of arm64 programs, which
# runs the programs the tests start themselves.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-2}
seconds=${SECONDS_PER_RENDER:-5}
referencePatches=${REFERENCE_PATCHES:-}
start=$(date +%s)

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)

# 1. Debian's cross toolchain, the user-mode emulator and the arm64 libraries the build
#    links (beside the host's: the libraries are "Multi-Arch: same").
arm64_packages=(
    zlib1g-dev libpng-dev libjpeg-dev libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libudev-dev libjack-jackd2-dev libgtest-dev
)
host_packages=(crossbuild-essential-arm64 qemu-user-static binfmt-support python3)
missing=()
for p in "${host_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
for p in "${arm64_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p:arm64" 2>/dev/null | grep -q "install ok installed" || missing+=("$p:arm64")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "arm64-check: installing ${missing[*]}"
    dpkg --print-foreign-architectures | grep -qx arm64 || "${as_root[@]}" dpkg --add-architecture arm64
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# 2. arm64 programs started by other programs (the tools tests start the renderer, the
#    store and recorder tests their probes) run through qemu by the kernel's binfmt handler.
if [ ! -e /proc/sys/fs/binfmt_misc/register ]; then
    "${as_root[@]}" mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
fi
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-aarch64 ]; then
    "${as_root[@]}" update-binfmts --enable qemu-aarch64
fi

# 3. The LV2 bundles the plug-in test loads, built for arm64: Debian's package unpacked into
#    the build folder (it cannot be installed beside the host's, which has the same paths).
mkdir -p build-arm64
lv2=$root/build-arm64/lv2
if [ ! -d "$lv2/usr/lib/lv2/dc_remove-swh.lv2" ]; then
    download=$(mktemp -d)
    (cd "$download" && { apt-get download swh-lv2:arm64 || { "${as_root[@]}" apt-get update -q && apt-get download swh-lv2:arm64; }; })
    rm -rf "$lv2"
    dpkg -x "$download"/swh-lv2_*_arm64.deb "$lv2"
    rm -rf "$download"
fi

# 4. The cross build: the libraries, the tools, the factory set and the test programs.
cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSONAVOR_BUILD_BENCH=OFF -DSONAVOR_LV2_DIR="$lv2/usr/lib/lv2" >/dev/null
arm64_targets=(engine_tests preset_tests store_tests media_tests tools_tests sonavor-render sonavor-preset factory_set
               sonavor-long-take)
cmake --build build-arm64 -j"$jobs" --target "${arm64_targets[@]}"
built=$(date +%s)

# 5. Their tests under qemu-user (the labels of those suites).
ctest --test-dir build-arm64 -j2 -L '^(engine|presets|media|tools)$' --output-on-failure
tested=$(date +%s)

# 6. The same renders on both processors: this machine's build renders too.
cmake --preset default >/dev/null
cmake --build --preset default -j"$jobs" --target sonavor-render sonavor-preset factory_set
renders=build-arm64/renders
rm -rf "$renders"
mkdir -p "$renders/x86-64" "$renders/arm64"
patches=()
if [ -n "$referencePatches" ]; then
    for stem in p1_oscbank p2_voices p3_fx; do
        if [ ! -f "$referencePatches/engine_$stem.json" ]; then
            echo "arm64-check: no $referencePatches/engine_$stem.json" >&2
            exit 1
        fi
        patches+=("$referencePatches/engine_$stem.json")
    done
else
    echo "arm64-check: REFERENCE_PATCHES not set: rendering the factory set only"
fi
patches+=(presets/factory/*.json)
for patch in "${patches[@]}"; do
    name=$(basename "$patch" .json)
    for arch in x86-64 arm64; do
        build=build
        [ "$arch" = arm64 ] && build=build-arm64
        "$build/tools/sonavor-render" --seconds "$seconds" --rate 48000 --block 128 --channels 2 --quiet \
            "$patch" "$renders/$arch/$name.wav" >/dev/null
    done
done
rendered=$(date +%s)

# 7. The comparison, per patch: equal samples, the largest difference and the difference's
#    level against the x86-64 render's level.
python3 - "$renders" "${patches[@]}" <<'EOF' | tee "$renders/comparison.txt"
import math, os, struct, sys
from array import array

def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif chunk == b"data":
            samples = array("f")
            samples.frombytes(body[: len(body) // 4 * 4])
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    assert bits == 32 and tag in (3, 0xFFFE), f"{path}: not 32-bit float"
    return channels, rate, samples

# The arithmetic is the same on both processors (no fused multiply-adds); the C library's
# maths may differ by an ulp, which a stable patch carries on near its own rounding.
TOLERANCE = 1e-6

def db(x):
    return -math.inf if x == 0 else 20 * math.log10(x)

renders, patches = sys.argv[1], sys.argv[2:]
print(f"{'patch':<26} {'samples':>9} {'equal':>8} {'max |diff|':>11} {'diff RMS dBFS':>14} {'signal RMS dBFS':>16}")
worst = 0.0
for patch in patches:
    name = os.path.splitext(os.path.basename(patch))[0]
    ch_a, rate_a, a = read_float_wav(f"{renders}/x86-64/{name}.wav")
    ch_b, rate_b, b = read_float_wav(f"{renders}/arm64/{name}.wav")
    assert (ch_a, rate_a, len(a)) == (ch_b, rate_b, len(b)), f"{name}: different formats or lengths"
    equal = sum(1 for x, y in zip(a, b) if x == y or (x != x and y != y))
    diffs = [abs(x - y) for x, y in zip(a, b)]
    peak = max(diffs) if diffs else 0.0
    rms = math.sqrt(sum(d * d for d in diffs) / len(diffs)) if diffs else 0.0
    signal = math.sqrt(sum(x * x for x in a) / len(a)) if a else 0.0
    worst = max(worst, peak)
    print(f"{name:<26} {len(a):>9} {100.0 * equal / len(a):>7.3f}% {peak:>11.3g} {db(rms):>14.1f} {db(signal):>16.1f}")
print(f"largest difference of any sample: {worst:.3g} ({db(worst):.1f} dBFS), tolerance {TOLERANCE:.0e}")
sys.exit(0 if worst <= TOLERANCE else 1)
EOF
end=$(date +%s)
echo "arm64-check: build $((built - start)) s, tests $((tested - built)) s, renders $((rendered - tested)) s, total $((end - start)) s"
