#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: renders a factory preset offline
# through the real engine and its worker threads, writes it as a WAV file and prints the
# renderer's summary (duration, real-time factor, channel peaks).
#   scripts/run-main.sh [PRESET_NUMBER] [renderer options...]   (default: 003, 10 s)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target sonavor-render factory_set
number="${1:-003}"
[ $# -gt 0 ] && shift
device=build/tools
mkdir -p build/renders
"$device/sonavor-render" --samples "$device/samples" "$@" \
    "$device/factory/$number.lcp" "build/renders/factory-$number.wav"
echo "wrote build/renders/factory-$number.wav"
