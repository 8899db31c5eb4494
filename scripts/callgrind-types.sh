#!/usr/bin/env bash
# What a patch's render costs, per module type: renders each patch on one thread under
# callgrind and prints one table of instruction counts (millions, and the share of the
# block function): each type's process/processBatch, the route sums, and the rest of the
# block function (clears, scheduling, the mix). Instruction counts do not depend on the
# machine's load, so two tables compare even on a busy machine.
#
#   scripts/callgrind-types.sh [--seconds S] PATCH.lcp|PATCH.json ...
#
# A .json patch is compiled with sonavor-preset first. Environment: SONAVOR_BUILD (the
# build folder, default ./build), KEEP (a folder to keep the callgrind files in).
set -euo pipefail
secs=2
if [ "${1:-}" = "--seconds" ]; then secs=$2; shift 2; fi
[ $# -ge 1 ] || { echo "usage: $0 [--seconds S] PATCH.lcp|PATCH.json ..." >&2; exit 2; }
command -v valgrind >/dev/null || { echo "$0: valgrind is not installed (scripts/install-deps.sh)" >&2; exit 1; }
BUILD=${SONAVOR_BUILD:-$PWD/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=()
for patch in "$@"; do
    name=$(basename "${patch%.*}")
    lcp=$patch
    if [ "${patch##*.}" = json ]; then
        lcp=$work/$name.lcp
        "$BUILD/tools/sonavor-preset" from-json "$patch" "$lcp" >/dev/null 2>&1 \
            || { echo "$0: cannot compile $patch" >&2; exit 1; }
    fi
    out=$work/$name.callgrind
    valgrind --tool=callgrind --callgrind-out-file="$out" "$BUILD/tools/sonavor-render" --seconds "$secs" \
        --rate 48000 --block 128 --channels 2 --threads 1 --quiet "$lcp" "$work/$name.wav" 2>/dev/null \
        || { echo "$0: the render of $patch failed" >&2; exit 1; }
    files+=("$out")
    [ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && cp "$out" "$KEEP/"
done
python3 - "${files[@]}" <<'PY'
import os, re, subprocess, sys

def inclusive(path):
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
                          capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([ \d.]+%\)\s+\S*?:(.*?) \[", line)
        if m:
            name = m.group(2)
            counts[name] = counts.get(name, 0) + int(m.group(1).replace(",", ""))
    return counts

def total(counts, pattern):
    return sum(v for k, v in counts.items() if re.fullmatch(pattern, k))

rows, order = {}, []
for path in sys.argv[1:]:
    c = inclusive(path)
    block = total(c, r"sonavor::Sonavor::process\(int, .*")
    r = {}
    types = sorted({m.group(1) for k in c for m in [re.match(r"sonavor::(\w+)::process(?:Batch)?\(sonavor::SlotIo", k)] if m})
    for t in types:
        batch = total(c, rf"sonavor::{t}::processBatch\(sonavor::SlotIo\* const\*, int\)")
        single = total(c, rf"sonavor::{t}::process\(sonavor::SlotIo&\)")
        # A batch either runs its own kernels or calls process per slot (then it includes it).
        r[t] = batch + single if batch and single > batch else max(batch, single)
    r["route sums"] = total(c, r"sonavor::Sonavor::gatherModulation\(int, int\)")
    r["frame (clears, scheduling, mix)"] = block - sum(r.values())
    r["block function"] = block
    r["outside it (start, load, WAV)"] = total(c, r"sonavor::render::renderCommand\(.*") - block
    name = os.path.basename(path).rsplit(".", 1)[0]
    rows[name] = r
    order += [k for k in types if k not in order]
order += ["route sums", "frame (clears, scheduling, mix)", "block function", "outside it (start, load, WAV)"]
names = list(rows)
print("| Minstr | " + " | ".join(names) + " |")
print("| --- |" + " ---: |" * len(names))
for k in order:
    cells = []
    for n in names:
        v, b = rows[n].get(k, 0), rows[n]["block function"]
        cells.append("–" if not v else f"{v / 1e6:.1f}" if k.startswith("outside") else f"{v / 1e6:.1f} ({100 * v / b:.0f}%)")
    print(f"| {k} | " + " | ".join(cells) + " |")
PY
