#!/usr/bin/env bash
# Compares the engine (quintordvd-cli transcode) with the ffmpeg tool on the same inputs and settings:
# wall time and peak memory (/usr/bin/time -v), several runs each, and their ratios (engine / tool).
#
#   bench/transcode_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/quintordvd-cli and the sample disc (default: build). Not part of the test run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
cli="$build/bin/quintordvd-cli"
vob="$build/sample_dvd/VIDEO_TS/VTS_01_1.VOB"
work="${TMPDIR:-/tmp}/quintor-bench"
mkdir -p "$work"

[ -x "$cli" ] || { echo "no $cli: build the quintordvd-cli target first" >&2; exit 1; }
[ -f "$vob" ] || { echo "no $vob: build the sample_dvd target first" >&2; exit 1; }

# A longer input for stable numbers: 60 s of 720x480 MPEG-2 with AC-3, as on a disc.
long="$work/long_ntsc.vob"
if [ ! -f "$long" ]; then
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -ac 2 \
    -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835k -g 15 -c:a ac3 -b:a 192k -f vob "$long"
fi

# name | engine options | ffmpeg tool options | output extension
conversions=(
  "mp4|-vcodec libx264 -vb 1500000 -s 640x480 -acodec aac -ab 128000 -ar 44100 -ac 2|-c:v libx264 -b:v 1500k -s 640x480 -c:a aac -b:a 128k -ar 44100 -ac 2|mp4"
  "flv|-vcodec flv -vb 800000 -s 320x240 -acodec libmp3lame -ab 128000 -ar 44100 -ac 2|-c:v flv -b:v 800k -s 320x240 -c:a libmp3lame -b:a 128k -ar 44100 -ac 2|flv"
)
inputs=("sample disc title|$vob" "60 s NTSC MPEG-2|$long")

# shellcheck source=bench/measure.sh
source "$here/measure.sh"

printf '%-18s %-4s %10s %10s %7s %11s %11s %7s\n' input out "engine s" "tool s" ratio "engine MB" "tool MB" ratio
for input in "${inputs[@]}"; do
  label="${input%%|*}"; file="${input#*|}"
  for conversion in "${conversions[@]}"; do
    IFS='|' read -r name engineOptions toolOptions ext <<< "$conversion"
    engineTimes=(); engineRss=(); toolTimes=(); toolRss=()
    for ((i = 0; i < runs; i++)); do
      # shellcheck disable=SC2086
      read -r t m < <(measure "$cli" transcode -i "$file" $engineOptions "$work/engine.$ext")
      engineTimes+=("$t"); engineRss+=("$m")
      # shellcheck disable=SC2086
      read -r t m < <(measure ffmpeg -nostdin -v error -y -i "$file" $toolOptions "$work/tool.$ext")
      toolTimes+=("$t"); toolRss+=("$m")
    done
    et=$(median "${engineTimes[@]}"); tt=$(median "${toolTimes[@]}")
    em=$(median "${engineRss[@]}"); tm=$(median "${toolRss[@]}")
    awk -v l="$label" -v n="$name" -v et="$et" -v tt="$tt" -v em="$em" -v tm="$tm" 'BEGIN {
      printf "%-18s %-4s %10.2f %10.2f %7.3f %11.1f %11.1f %7.3f\n", l, n, et, tt, et / tt, em / 1024, tm / 1024, em / tm }'
  done
done
