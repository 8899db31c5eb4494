#!/usr/bin/env bash
# Soak on the simulated board: the instrument runs MINUTES minutes (default 10) twice, once
# with an empty patch and once with the densest factory preset (the most modules), while
# a virtual-panel script turns the encoders and switches pages the whole time. Prints, for
# both runs, the xruns the simulated codec's server reported, the application's resident
# memory at the start and at the end, and the blocks the engine skipped. Not a test: the
# figures are for reading side by side (xruns belong to the machine as much as to the
# instrument; the preset should add none).
#   sim/soak.sh [MINUTES]        (needs a build: cmake --build --preset default)
# Beside each run it measures how late the machine itself wakes a real-time thread (with
# cyclictest from rt-tests installed) and the CPU time the host took: the floor under the
# xruns, which varies with the host from one run to the next.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes="${1:-10}"
case "$minutes" in ''|*[!0-9]*) echo "usage: sim/soak.sh [MINUTES]" >&2; exit 2 ;; esac
seconds=$((minutes * 60))
sim=build/sim/sonavor-sim
[ -x "$sim" ] || { echo "soak: build first (cmake --build --preset default --target sonavor-sim)" >&2; exit 1; }

densest=$(for f in presets/factory/[0-9][0-9][0-9]-*.json; do
              echo "$(grep -o '"slot"' "$f" | wc -l) $(basename "$f" | cut -c1-3)"
          done | sort -rn | head -1 | cut -d' ' -f2)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One 10-second round: every encoder both ways on every page the panel reaches.
round='tap F14
turn 0 +8 30
turn 1 -8 30
tap F13
turn 2 +6 30
turn 3 -6 30
tap F15
turn 0 +4 40
turn 1 +4 40
tap F16
turn 2 -4 40
turn 3 +4 40
tap F14
wait 2000'
for ((i = 0; i < seconds / 10 + 1; ++i)); do echo "$round"; done > "$work/soak.panel"

# The machine's own share, in the same minutes as each run: a probe thread at the simulated
# codec's real-time priority, woken once per block (cyclictest, from rt-tests, when it is
# installed), counts its wakes a whole block late; every such late wake of the server or of
# one of its clients is an xrun, whatever the instrument does. /proc/stat's steal column
# gives the time the host took this machine's CPUs away.
steal() { awk '/^cpu / { print $9 }' /proc/stat; }
run() {
    local name="$1"; shift
    echo "soak: $name, $minutes min ..." >&2
    local probe="" before
    before=$(steal)
    if command -v cyclictest > /dev/null; then
        cyclictest -m -t 2 -a -p 95 -i 2667 -D "$((seconds + 60))" -q -h 20000 > "$work/$name.probe" 2>&1 &
        probe=$!
    fi
    "$sim" --seconds "$seconds" --script "$work/soak.panel" "$@" | tee "$work/$name.txt" >&2
    if [ -n "$probe" ]; then
        kill -INT "$probe" 2> /dev/null || true
        wait "$probe" || true
        awk '!/^#/ && NF >= 3 && $1 + 0 >= 2667 { n += $2 + $3 }
             /^# Histogram Overflows/ { n += $4 + $5 }
             /^# Max Latencies/ { m = ($4 + 0 > $5 + 0 ? $4 : $5) + 0; seen = 1 }
             END { if (seen) printf "%d wakes a block late or more on 2 threads (latest %.1f ms)", n, m / 1000 }' \
            "$work/$name.probe" > "$work/$name.machine"
    fi
    echo "$(( $(steal) - before ))" > "$work/$name.steal"
}
run empty
run "preset-$densest" --preset "$densest"

figure() { grep -m1 "$2" "$work/$1.txt" | sed "s/.*$2//"; }
echo
echo "soak figures, $minutes minutes each, panel script turning encoders and switching pages:"
for name in empty "preset-$densest"; do
    echo "  $name:"
    echo "    xruns reported by the simulated codec: $(figure "$name" 'xruns reported by the simulated codec: ')"
    echo "    resident memory: $(figure "$name" 'resident memory: ')"
    echo "    blocks skipped by the engine: $(figure "$name" 'blocks skipped by the engine: ')"
    machine=$(cat "$work/$name.machine" 2> /dev/null || true)
    echo "    the machine meanwhile: ${machine:-(cyclictest, from rt-tests, not installed or refused)};" \
         "CPU time taken by the host $(awk '{ printf "%.1f", $1 / 100 }' "$work/$name.steal") s"
done
