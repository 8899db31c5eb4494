#!/usr/bin/env bash
# Recorder soak on the simulated board: the input recorder takes all 16 inputs for MINUTES
# minutes (default 10), armed and started from the panel, while the densest factory preset
# plays and the screen runs (the record page with its live trace, the network page with its
# scopes every half minute). The inputs carry a coded file played over and over, in which
# every sample names its frame and channel, so the take can be checked frame by frame.
# Prints the frames the recorder lost (it counts what it could not keep), whether the take
# holds every frame as it went in (and the blocks the board itself lost before the
# instrument saw them), the xruns, and the resident memory at the start, after a minute and
# at the end. Not a test: a run for reading.
#   sim/recorder-soak.sh [MINUTES]     (needs a build: cmake --build --preset default)
# The board runs with --fixed-rate: only its bare cards carry float samples unchanged.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-10}"
case "$minutes" in ''|*[!0-9]*|0) echo "usage: sim/recorder-soak.sh [MINUTES]" >&2; exit 2 ;; esac
sim=build/sim/sonavor-sim
coded=build/sim/sonavor-coded-audio
for tool in "$sim" "$coded"; do
    [ -x "$tool" ] || { echo "recorder-soak: build first (cmake --build --preset default --target sonavor-sim)" >&2; exit 1; }
done

densest=$(for f in presets/factory/[0-9][0-9][0-9]-*.json; do
              echo "$(grep -o '"slot"' "$f" | wc -l) $(basename "$f" | cut -c1-3)"
          done | sort -rn | head -1 | cut -d' ' -f2)

work=$(mktemp -d)
sandbox=""
cleanup() { rm -rf "$work"; [ -z "$sandbox" ] || [ -n "${KEEP_TAKE:-}" ] || rm -rf "$sandbox"; }
trap cleanup EXIT
"$coded" write "$work/in.wav"

# The record page; every input armed (Arm, then down and Arm fifteen times); RecI; the
# screen busy meanwhile; RecI again, and time for the take to be closed and loaded.
{
    echo "tap F16"; echo "wait 300"; echo "tap F11"; echo "wait 200"
    for ((c = 1; c < 16; ++c)); do echo "tap F1"; echo "wait 200"; echo "tap F11"; echo "wait 200"; done
    echo "tap F9"
    for ((s = 0; s < minutes * 2; ++s)); do
        echo "wait 20000"; echo "tap F14"; echo "wait 9800"; echo "tap F16"
    done
    echo "wait 1000"; echo "tap F9"; echo "wait 20000"
} > "$work/soak.panel"

echo "recorder-soak: 16 inputs for $minutes min with preset $densest playing ..." >&2
"$sim" --fixed-rate --preset "$densest" --play "$work/in.wav" --loop --script "$work/soak.panel" --keep \
    --log "$work/app.log" | tee "$work/report.txt" >&2
sandbox=$(sed -n 's/^  sandbox: //p' "$work/report.txt")
take="$sandbox/install/samples/rec.wav"

figure() { grep -m1 "$1" "$work/report.txt" | sed "s/.*$1//" || true; }
lost=$(grep -o '[0-9]* frames of rec.wav could not be kept' "$work/app.log" | tail -1 | cut -d' ' -f1 || true)
echo
echo "recorder soak, $minutes minutes, 16 inputs, preset $densest playing:"
echo "  frames the recorder lost: ${lost:-0}"
if [ -f "$take" ]; then
    echo "  the take: $("$coded" check "$take" | tr '\n' ' ' | sed 's/  */ /g')"
else
    echo "  the take: none (no rec.wav)"
fi
echo "  xruns reported by the simulated codec: $(figure 'xruns reported by the simulated codec: ')"
echo "  xruns the instrument's devices counted: $(figure "xruns the instrument's devices counted: ")"
echo "  blocks skipped by the engine: $(figure 'blocks skipped by the engine: ')"
echo "  resident memory: $(figure 'resident memory: ')"
