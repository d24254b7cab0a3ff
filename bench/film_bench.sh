#!/usr/bin/env bash
# Film titles converted to H.264 MP4 (640x480, the program's H.264 preset and bit rates) by the engine
# twice: with the pictures taken as flagged, as before the motion was decided (soft telecine then comes out
# at 59.94 pictures a second, hard telecine at 29.97), and with the motion decided (the film's pictures at
# 23.976). The disc is generated once: a soft- and a hard-telecined NTSC film title
# (tests/fixtures/make_motion_dvd.sh film). Runs are interleaved; each figure is the median. It prints wall
# time, peak resident memory and pictures written of both ways, and the ratio of the decided time to the
# flagged one.
#
#   bench/film_bench.sh [BUILD_DIR] [RUNS] [SECONDS]
#
# BUILD_DIR holds bin/quintordvd-cli (default: build); RUNS defaults to 3, SECONDS (of each title) to 60.
# The numbers depend on the load of the machine: run it when `uptime` shows a load below 1. Not part of
# the test run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
seconds="${3:-60}"
cli="$build/bin/quintordvd-cli"
work="${TMPDIR:-/tmp}/quintor-film-bench"
mkdir -p "$work/home" "$work/out"
[ -x "$cli" ] || { echo "no $cli: build the quintordvd-cli target first" >&2; exit 1; }

disc="$work/film$seconds"
[ -d "$disc/VIDEO_TS" ] || "$here/../tests/fixtures/make_motion_dvd.sh" film "$disc" "$seconds"

# shellcheck source=bench/measure.sh
source "$here/measure.sh"

convert() { # TITLE MOTION OUT
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$cli" transcode -dvd_title "$1" \
    -i "opendvd:$disc" -vcodec libx264 -vpre libx264-mp4 -b 1024k -s 640x480 -acodec aac -ab 128k \
    -ar 44100 -ac 2 -motion "$2" -y "$3"
}
export -f convert
export work disc cli

pictures() {
  ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"
}

printf '%-14s %-7s %9s %9s %9s\n' title motion seconds "peak MiB" pictures
for title in 1 2; do
  name=$([ "$title" = 1 ] && echo "soft telecine" || echo "hard telecine")
  declare -A times=() memory=()
  for ((run = 0; run < runs; run++)); do
    for motion in flags auto; do
      read -r wall rss < <(measure convert "$title" "$motion" "$work/out/$motion.mp4")
      times[$motion]+="$wall "
      memory[$motion]+="$rss "
    done
  done
  for motion in flags auto; do
    # shellcheck disable=SC2086
    printf '%-14s %-7s %9.2f %9.1f %9s\n' "$name" "$motion" "$(median ${times[$motion]})" \
      "$(awk "BEGIN { print $(median ${memory[$motion]}) / 1024 }")" "$(pictures "$work/out/$motion.mp4")"
  done
  # shellcheck disable=SC2086
  awk -v name="$name" -v auto="$(median ${times[auto]})" -v flags="$(median ${times[flags]})" \
    'BEGIN { printf "%s: decided / flagged time = %.2f\n", name, auto / flags }'
  unset times memory
done
