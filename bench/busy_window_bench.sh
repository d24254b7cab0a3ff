#!/usr/bin/env bash
# A conversion under a window whose interface thread is busy for 2 s (see busy_window_bench.cpp).
#
#   bench/busy_window_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/busy_window_bench (ninja -C BUILD_DIR busy_window_bench; default: build).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
bench="$build/bin/busy_window_bench"
work="${TMPDIR:-/tmp}/quintor-bench"
mkdir -p "$work"

[ -x "$bench" ] || { echo "no $bench: build the busy_window_bench target first" >&2; exit 1; }

input="$work/ntsc_20s.vob"
if [ ! -f "$input" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:duration=20" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=20" -ac 2 \
    -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835k -g 15 -c:a ac3 -b:a 192k -f vob "$input"
fi
"$bench" "$input" "$runs"
