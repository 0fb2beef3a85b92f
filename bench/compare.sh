#!/usr/bin/env bash
# Before/after figures measured side by side: runs the frame, headless and load benchmarks of two
# build folders alternately, ROUNDS times (default 3), and prints the median of each figure.
#
#     bench/compare.sh OLD_BUILD_DIR NEW_BUILD_DIR [ROUNDS]
# e.g. an older commit built in /tmp/base:  git archive COMMIT | tar -x -C /tmp/base; ...build...
#     bench/compare.sh /tmp/base/build build
set -euo pipefail
old=$1 new=$2 rounds=${3:-3}
out=$(mktemp -d)
for round in $(seq "$rounds"); do
  for side in before after; do
    b=$([ "$side" = before ] && echo "$old" || echo "$new")/bench
    run() { timeout 300 "$@" --benchmark_out_format=json >/dev/null 2>&1 || true; }
    run "$b/frame/bench_frame" --benchmark_filter=Against --benchmark_min_time=2 --benchmark_out="$out/frame_${side}_$round.json"
    run "$b/frame/bench_frame" --benchmark_filter=Drawn --benchmark_min_time=2 --benchmark_out="$out/drawn_${side}_$round.json"
    run "$b/headless/bench_headless" --benchmark_min_time=2 --benchmark_out="$out/headless_${side}_$round.json"
    run "$b/load/bench_load" --benchmark_min_time=1 --benchmark_out="$out/load_${side}_$round.json"
  done
done
python3 - "$out" <<'PY'
import collections, glob, json, statistics, sys
vals = collections.defaultdict(list)
for f in sorted(glob.glob(sys.argv[1] + "/*.json")):
    side = f.rsplit("/", 1)[1].split("_")[1]
    try:
        data = json.load(open(f))
    except ValueError:
        continue
    for b in data["benchmarks"]:
        name = b["name"].split("/")[0]
        for k in ("real_time", "cpu_time", "game_ms", "bare_ms", "ratio", "bare_tuned_ms", "ratio_tuned", "x_real_time", "rss_mib", "triangles", "draw_calls"):
            if k in b:
                vals[(name, k, side)].append(b[k])
for name, k in sorted({(n, k) for n, k, _ in vals}):
    med = lambda l: "%.3f" % statistics.median(l) if l else "-"
    print(f"{name:32s} {k:12s} before {med(vals[(name, k, 'before')]):>10s}  after {med(vals[(name, k, 'after')]):>10s}")
PY
rm -rf "$out"
