#!/usr/bin/env bash
# The engine against the ffmpeg tool (and HandBrakeCLI, where installed) on generated 60 s NTSC DVD titles,
# with the same settings (those of the program's format profiles): FLV, H.264 MP4, MPEG-2 and MP3 on one
# title, and FLV on a batch of four titles (the engine's batch against four ffmpeg runs one after another).
# The titles: "noisy" (the test picture under grain, 1.2 Mbit/s) and "busy" (a zooming fractal under a
# moving pattern, with grain, 6 Mbit/s). Runs are interleaved; each figure is the median. It prints wall
# time, peak resident memory, output size and the SSIM of the output's pictures against the title's, the
# engine's ratios to each peer, and from one more engine run each thread's share of the engine's processor
# time (qd-job: reading, decoding, filters and the output step; qd-venc and qd-aenc: the video and audio
# encoders' threads; qd-*-lib: threads the codecs and filters start themselves; main: start-up and the
# disc's tables).
#
#   bench/speed_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/quintordvd-cli (default: build); RUNS defaults to 3. SPEED_BENCH_TITLES chooses the
# titles ("noisy busy" by default), SPEED_BENCH_ONLY (an extended regular expression) the conversions by
# name, e.g. "FLV|MP3" (the batch is "4 titles FLV", on the noisy title only). HandBrakeCLI is optional
# (bench/setup_bench.sh installs it); without it its rows are left out. The numbers depend on the load
# of the machine: run it when `uptime` shows a load below 1. Not part of the test run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-3}"
cli="$build/bin/quintordvd-cli"
work="${TMPDIR:-/tmp}/quintor-speed-bench"
mkdir -p "$work/home" "$work/out"
[ -x "$cli" ] || { echo "no $cli: build the quintordvd-cli target first" >&2; exit 1; }

titles="${SPEED_BENCH_TITLES:-noisy busy}"
only="${SPEED_BENCH_ONLY:-.}"

# The discs, made once: each title, and the noisy one four times.
for title in $titles; do
  [ -d "$work/${title}1/VIDEO_TS" ] || "$here/../tests/fixtures/make_sample_dvd.sh" "$title" "$work/${title}1"
done
disc4="$work/noisy4"
[ -d "$disc4/VIDEO_TS" ] || "$here/../tests/fixtures/make_sample_dvd.sh" noisy "$disc4" 4
handbrake=$(command -v HandBrakeCLI || true)

# name | format code | ffmpeg tool options | extension | HandBrakeCLI options (empty: not compared)
conversions=(
  "FLV|0|-c:v flv -b:v 512k -vf bwdif=mode=send_frame:parity=auto:deint=interlaced -s 320x240 -c:a libmp3lame -b:a 96k -ar 44100 -ac 2|flv|"
  "H.264 MP4|103|-c:v libx264 -b:v 1024k -maxrate 1500k -bufsize 4000k -level 30 -g 250 -coder 1 -x264-params ref=1:me=umh:mixed-refs=0:trellis=2:qpmin=10:qpmax=51:ipratio=1.41 -s 640x480 -c:a aac -b:a 128k -ar 44100 -ac 2|mp4|-e x264 --encoder-preset medium --encoder-profile auto --encoder-level 3.0 -b 1024 --encopts vbv-maxrate=1500:vbv-bufsize=4000:keyint=250:ref=1:me=umh:mixed-refs=0:trellis=2:qpmin=10:qpmax=51:ipratio=1.41 -w 640 -l 480 --non-anamorphic --crop 0:0:0:0 -E av_aac -B 128 -R 44.1 --mixdown stereo -f av_mp4"
  "MPEG-2|101|-target ntsc-dvd -b:v 4000k -c:a mp2 -b:a 224k -ar 48000 -ac 2|mpg|"
  "MP3|200|-vn -c:a libmp3lame -b:a 128k -ar 44100 -ac 2|mp3|"
)

# shellcheck source=bench/measure.sh
source "$here/measure.sh"

# The mean SSIM of a video output against the title's pictures (scaled up to them); "-" without video.
engine() { # FORMAT DISC JOBS
  rm -rf "$work/out"/*
  HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
    "$cli" convert "$2" --titles all --format "$1" --jobs "$3" --out "$work/out"
}

tool() { # OPTIONS EXT [COUNT]: the title COUNT times, one run after another
  local n
  for ((n = 0; n < ${3:-1}; n++)); do
    # shellcheck disable=SC2086
    ffmpeg -nostdin -v error -y -i "$vob" $1 "$work/tool$n.$2" || return 1
  done
}

export work cli
export -f engine tool

table_header

for title in $titles; do
  disc="$work/${title}1"
  export vob="$disc/VIDEO_TS/VTS_01_1.VOB"
  for conversion in "${conversions[@]}"; do
    IFS='|' read -r name code toolOptions ext hbOptions <<<"$conversion"
    [[ $name =~ $only ]] || continue
    et=() em=() tt=() tm=() ht=() hm=()
    for ((i = 0; i < runs; i++)); do
      read -r t m < <(measure engine "$code" "$disc" auto); et+=("$t"); em+=("$m")
      cp "$work/out"/*."$ext" "$work/engine.$ext"
      read -r t m < <(measure tool "$toolOptions" "$ext"); tt+=("$t"); tm+=("$m")
      if [ -n "$handbrake" ] && [ -n "$hbOptions" ]; then
        # shellcheck disable=SC2086
        read -r t m < <(measure "$handbrake" -i "$disc" -t 1 $hbOptions -o "$work/hb.$ext"); ht+=("$t"); hm+=("$m")
      fi
    done
    eT=$(median "${et[@]}"); eM=$(median "${em[@]}")
    report "$name ($title)" engine "${et[*]}" "${em[*]}" "$work/engine.$ext"
    report "$name ($title)" ffmpeg "${tt[*]}" "${tm[*]}" "$work/tool0.$ext" "$eT" "$eM"
    [ ${#ht[@]} -eq 0 ] || report "$name ($title)" HandBrakeCLI "${ht[*]}" "${hm[*]}" "$work/hb.$ext" "$eT" "$eM"
    echo "  engine's threads: $(stages engine "$code" "$disc" auto)"
  done
done

# A batch of four titles to FLV: the engine's batch (automatic, and one at a time) against four ffmpeg
# runs one after another.
IFS='|' read -r name code toolOptions ext hbOptions <<<"${conversions[0]}"
if [[ "4 titles $name" =~ $only ]]; then
  export vob="$disc4/VIDEO_TS/VTS_01_1.VOB"
  et=() em=() ot=() om=() tt=() tm=()
  for ((i = 0; i < runs; i++)); do
    read -r t m < <(measure engine "$code" "$disc4" auto); et+=("$t"); em+=("$m")
    cp "$work/out/DVD Title 4_(new).$ext" "$work/engine4.$ext"
    read -r t m < <(measure engine "$code" "$disc4" 1); ot+=("$t"); om+=("$m")
    read -r t m < <(measure tool "$toolOptions" "$ext" 4); tt+=("$t"); tm+=("$m")
  done
  eT=$(median "${et[@]}"); eM=$(median "${em[@]}")
  report "4 titles $name" engine "${et[*]}" "${em[*]}" "$work/engine4.$ext"
  report "4 titles $name" "engine -j 1" "${ot[*]}" "${om[*]}" "$work/engine4.$ext" "$eT" "$eM"
  report "4 titles $name" "ffmpeg x 4" "${tt[*]}" "${tm[*]}" "$work/tool3.$ext" "$eT" "$eM"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
