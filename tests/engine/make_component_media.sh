#!/usr/bin/env bash
# Small media for the conversion component tests, made with the ffmpeg tool into the folder given as $1.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
# 2 s of 160x120 at 25 fps with stereo MPEG audio, in an MPEG-2 program stream.
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
   -ac 2 -c:v mpeg2video -b:v 400k -g 12 -c:a mp2 -b:a 96k -f vob clip.mpg
# 8 s of the same for stopping half-way.
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=8" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=8" \
   -ac 2 -c:v mpeg2video -b:v 400k -g 12 -c:a mp2 -b:a 96k -f vob long.mpg
# Not a media file at all: plain text, which no demuxer takes (random bytes now and then look like H.263).
printf "This file holds no pictures and no sound.\n%.0s" {1..100} > noise.bin
touch media.stamp
