#!/usr/bin/env bash
# The time automatic crop takes on a two-hour DVD title (see crop_bench.cpp), against a decode of the whole
# title with ffmpeg's cropdetect filter, timed on its first minute and scaled to the title's length.
#
#   bench/crop_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/crop_bench (ninja -C BUILD_DIR crop_bench; default: build). The disc (about 450 MB) is
# made once with tests/fixtures/make_crop_dvd.sh long.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-5}"
bench="$build/bin/crop_bench"
work="${TMPDIR:-/tmp}/quintor-crop-bench"
disc="$work/long_disc"
[ -x "$bench" ] || { echo "no $bench: build the crop_bench target first" >&2; exit 1; }
mkdir -p "$work"
[ -f "$disc/VIDEO_TS/VIDEO_TS.IFO" ] || "$here/../tests/fixtures/make_crop_dvd.sh" long "$disc"

# The page cache is not emptied: the detection reads a few megabytes of a title of hundreds.
"$bench" "$disc" 1 "$runs" | tee "$work/bench.txt"

vob="$disc/VIDEO_TS/VTS_01_1.VOB"
seconds=$(sed -n 's/^title 1: \([0-9]*\) s.*/\1/p' "$work/bench.txt")
start=$(date +%s.%N)
ffmpeg -nostdin -v error -t 60 -i "$vob" -vf cropdetect -f null - 2>/dev/null
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v total="$seconds" \
  'BEGIN { m = e - s; printf "ffmpeg cropdetect: %.2f s for the first minute, about %.0f s for the whole %d s title\n", m, m * total / 60, total }'
