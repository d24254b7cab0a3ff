#!/usr/bin/env bash
# The archive formats: code 300 (MKV, x264 at CRF 20, preset medium, the title's audio passed through)
# on a generated noisy 60 s NTSC DVD title against the ffmpeg tool with the same x264 CRF and preset on
# the title's VOB, and code 304 (the title copied with its three audio and two subtitle streams) in
# megabytes of the title per second, on a 5-minute title at 8 Mbit/s. Runs are interleaved; each figure
# is the median. It prints wall time, peak resident memory, output size and the
# SSIM of the output's pictures against the title's, and the engine's ratios to the tool.
#
#   bench/archive_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/quintordvd-cli (default: build); RUNS defaults to 3. The numbers depend on the load
# of the machine: run it when `uptime` shows a load below 1. Not part of the test run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
cli="$build/bin/quintordvd-cli"
work="${TMPDIR:-/tmp}/quintor-archive-bench"
mkdir -p "$work/home" "$work/out"
[ -x "$cli" ] || { echo "no $cli: build the quintordvd-cli target first" >&2; exit 1; }

[ -d "$work/noisy/VIDEO_TS" ] || "$here/../tests/fixtures/make_sample_dvd.sh" noisy "$work/noisy" 1
[ -d "$work/long/VIDEO_TS" ] || "$here/../tests/fixtures/make_archive_dvd.sh" long "$work/long"
disc="$work/noisy"
vob="$disc/VIDEO_TS/VTS_01_1.VOB"
longDisc="$work/long"

# shellcheck source=bench/measure.sh
source "$here/measure.sh"

# The mean SSIM of an output's pictures against the title's (scaled up to them).
engine() { # FORMAT [DISC]
  rm -rf "$work/out"/*
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$cli" convert "${2:-$disc}" --format "$1" --out "$work/out"
}

# The engine's picture: 640x480, square pixels of the 4:3 title.
tool() {
  ffmpeg -nostdin -v error -y -i "$vob" -map 0:v -map 0:a -c:v libx264 -crf 20 -preset medium \
    -vf scale=640:480 -c:a copy -f matroska "$work/tool.mkv"
}

export work cli vob disc longDisc
export -f engine tool

et=() em=() tt=() tm=() ct=() cm=()
for ((i = 0; i < runs; i++)); do
  read -r t m < <(measure engine 300); et+=("$t"); em+=("$m")
  cp "$work/out"/*.mkv "$work/engine.mkv"
  read -r t m < <(measure tool); tt+=("$t"); tm+=("$m")
  read -r t m < <(measure engine 304 "$longDisc"); ct+=("$t"); cm+=("$m")
done

columns="16 8"
table_header
report "300 MKV H.264" engine "${et[*]}" "${em[*]}" "$work/engine.mkv"
report "300 MKV H.264" ffmpeg "${tt[*]}" "${tm[*]}" "$work/tool.mkv" "$(median "${et[@]}")" "$(median "${em[@]}")"

bytes=$(cat "$longDisc"/VIDEO_TS/VTS_01_*.VOB | wc -c)
awk -v t="$(median "${ct[@]}")" -v m="$(median "${cm[@]}")" -v b="$bytes" 'BEGIN {
  printf "304 MKV copy: %.1f MB of the title in %.2f s, %.1f MB/s, peak %.1f MB\n", b / 1e6, t, b / 1e6 / t, m / 1024 }'
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
