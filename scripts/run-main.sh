#!/usr/bin/env bash
# Installs what is needed, builds, and runs the main job: the engine benchmark, which
# renders the dense reference patch and reports its share of the real-time budget.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default --target engine_bench
./build/bench/engine_bench "$@"
