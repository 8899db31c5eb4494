#!/usr/bin/env bash
# Does screen activity cost the audio? On the simulated board, with the densest factory
# preset playing, idle minutes alternate with busy minutes in which a panel action comes
# every 100 ms: page switches (the network page with its two scopes, the record page with its
# trace, the global page) and encoder turns. Each minute is a run of its own; for each it
# prints the xruns the simulated codec's server reported, the xruns the instrument's own
# devices counted (the codec and the USB card, and the blocks its USB queues repeated or
# dropped), the blocks the engine skipped, and beside them the machine's own real-time
# lateness over the same minute: how often cyclictest (rt-tests) woke a block (2.667 ms) late
# or more, on two threads at the codec's priority. Busy minutes within the idle minutes'
# spread mean the screen costs the audio nothing the machine does not cost it anyway.
#   sim/screen-soak.sh [ROUNDS]     (default 2: idle, busy, idle, busy; needs a build)
# The instrument's own counts and the machine's include the run's start-up (the same in
# every run); the server's count starts once the instrument is up.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-2}"
case "$rounds" in ''|*[!0-9]*|0) echo "usage: sim/screen-soak.sh [ROUNDS]" >&2; exit 2 ;; esac
sim=build/sim/sonavor-sim
[ -x "$sim" ] || { echo "screen-soak: build first (cmake --build --preset default --target sonavor-sim)" >&2; exit 1; }
command -v cyclictest > /dev/null || echo "screen-soak: cyclictest (Debian's rt-tests) is not installed; no machine figures" >&2

densest=$(for f in presets/factory/[0-9][0-9][0-9]-*.json; do
              echo "$(grep -o '"slot"' "$f" | wc -l) $(basename "$f" | cut -c1-3)"
          done | sort -rn | head -1 | cut -d' ' -f2)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Idle: the network page with its scopes, untouched.
printf 'tap F14\nwait 59000\n' > "$work/idle.panel"
# Busy: an action every 100 ms (a tap holds its key 50 ms and waits 50 more).
{
    for ((i = 0; i < 60; ++i)); do
        printf 'tap F14 50\nwait 50\nturn 2 +1 10\nwait 90\nturn 3 -1 10\nwait 90\nturn 0 +1 10\nwait 90\n'
        printf 'tap F16 50\nwait 50\nturn 3 +1 10\nwait 90\nturn 1 -1 10\nwait 90\n'
        printf 'tap F13 50\nwait 50\nturn 0 +1 10\nwait 90\nturn 0 -1 10\nwait 90\n'
    done
} > "$work/busy.panel"

steal() { awk '/^cpu / { print $9 }' /proc/stat; }
run() {
    local name="$1" kind="$2" probe="" before
    echo "screen-soak: $name ($kind) ..." >&2
    before=$(steal)
    if command -v cyclictest > /dev/null; then
        cyclictest -m -t 2 -a -p 95 -i 2667 -D 120 -q -h 20000 > "$work/$name.probe" 2>&1 &
        probe=$!
    fi
    "$sim" --preset "$densest" --seconds 60 --script "$work/$kind.panel" > "$work/$name.txt" 2>&1 || true
    if [ -n "$probe" ]; then
        kill -INT "$probe" 2> /dev/null || true
        wait "$probe" || true
        awk '!/^#/ && NF >= 3 && $1 + 0 >= 2667 { n += $2 + $3 }
             /^# Histogram Overflows/ { n += $4 + $5 }
             /^# Max Latencies/ { m = ($4 + 0 > $5 + 0 ? $4 : $5) + 0; seen = 1 }
             END { if (seen) printf "%d late wakes (latest %.1f ms)", n, m / 1000 }' \
            "$work/$name.probe" > "$work/$name.machine"
    fi
    echo "$(( $(steal) - before ))" > "$work/$name.steal"
}
names=()
for ((r = 1; r <= rounds; ++r)); do
    run "idle-$r" idle; names+=("idle-$r")
    run "busy-$r" busy; names+=("busy-$r")
done

figure() { grep -m1 "$2" "$work/$1.txt" | sed "s/.*$2//" || true; }
echo
echo "screen soak, preset $densest, a minute each (busy: a page switch or an encoder turn every 100 ms):"
printf '  %-7s  %-13s  %-62s  %-7s  %s\n' minute "server xruns" "the instrument's devices: xruns and USB queue blocks" skipped "the machine meanwhile"
for name in "${names[@]}"; do
    printf '  %-7s  %-13s  %-62s  %-7s  %s; host took %s s\n' "$name" \
        "$(figure "$name" 'xruns reported by the simulated codec: ')" \
        "$(figure "$name" "xruns the instrument's devices counted: ")" \
        "$(figure "$name" 'blocks skipped by the engine: ')" \
        "$(cat "$work/$name.machine" 2> /dev/null || echo 'no cyclictest')" \
        "$(awk '{ printf "%.1f", $1 / 100 }' "$work/$name.steal")"
done
