#!/usr/bin/env bash
# Instructions a frame of the headless game, counted exactly (valgrind's callgrind), for changes
# too small for a shared machine's clock: level 4-1 with no input, only inside World::step_frame.
#
#     bench/instructions.sh BUILD_DIR [FRAMES]        e.g. bench/instructions.sh build 600
set -euo pipefail
build=$1 frames=${2:-600}
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
level=(--headless --data-dir "$dir" --start-level 4 1 --unlock-all)
"$build/deadeye" "${level[@]}" --frames 5 >/dev/null 2>&1  # the navigation cache first
valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.out" \
  --toggle-collect='engine::World::step_frame(float)' \
  "$build/deadeye" "${level[@]}" --frames "$frames" \
  >"$dir/out.txt" 2>&1
collected=$(grep -o 'Collected : [0-9]*' "$dir/out.txt" | awk '{print $3}')
python3 -c "print('%.3f M instructions a frame over %d frames' % ($collected / 1e6 / $frames, $frames))"
