#!/usr/bin/env bash
# Builds the 60 s NTSC benchmark disc once and runs bench/PlayerBench.cpp against the ffplay tool.
#
#   bench/player_bench.sh [BUILD_DIR] [WIDTH HEIGHT]
#
# Needs an X display for the tool (DISPLAY, e.g. Xvfb). Not part of the test run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
width="${2:-640}"
height="${3:-480}"
disc="${TMPDIR:-/tmp}/quintor-bench/long_dvd"

[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: start an X server (Xvfb) first" >&2; exit 1; }
if [ ! -f "$disc/VIDEO_TS/VIDEO_TS.IFO" ]; then
  mkdir -p "$(dirname "$disc")"
  "$here/../tests/fixtures/make_sample_dvd.sh" long "$disc"
fi
ninja -C "$build" player_bench >/dev/null
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
"$build/bin/player_bench" "$disc" "$disc/VIDEO_TS/VTS_01_1.VOB" "$width" "$height"
