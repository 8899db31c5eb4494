#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the instrument on the simulated
# board (display, codec and USB sound card on a private sound server, a temporary system
# root) with a factory preset loaded for 10 s; the codec's outputs are recorded to a WAV
# file and the screen to a PNG file, and the simulator prints the run time, the xruns the
# simulated codec reported, each output's peak and the paths.
#   scripts/run-main.sh [PRESET_NUMBER] [sonavor-sim options...]   (default: 003, 10 s)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target sonavor sonavor-sim factory_set
number="${1:-003}"
[ $# -gt 0 ] && shift
mkdir -p build/runs
build/sim/sonavor-sim --preset "$number" --seconds 10 \
    --record "build/runs/factory-$number.wav" --screenshot "build/runs/factory-$number.png" "$@"
