#!/usr/bin/env bash
# Small media for the player tests, made with the ffmpeg tool into the folder given as $1.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
# 3 s of 320x240 at 25 fps, every picture a key frame, with stereo MPEG audio.
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=3" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=3" \
   -ac 2 -c:v mpeg4 -g 1 -q:v 6 -c:a mp2 -b:a 128k clip.mp4
# The pictures the ffmpeg tool decodes at 1 s and 2 s, and just before 2 s, as planar YUV 4:2:0.
for t in 1.00 1.96 2.00; do
  ff -ss "$t" -i clip.mp4 -frames:v 1 -f rawvideo -pix_fmt yuv420p "frame_$t.yuv"
done
# 1 s of interlaced MPEG-2 video (two fields of a moving picture in every frame), and its first picture
# as decoded, with the fields' combs.
ff -f lavfi -i "testsrc=size=320x240:rate=60000/1001:duration=1,scroll=horizontal=0.02,interlace" -c:v mpeg2video -flags +ilme+ildct \
   -top 1 -q:v 2 interlaced.mpg
ff -i interlaced.mpg -frames:v 1 -f rawvideo -pix_fmt yuv420p interlaced_first.yuv
# 1.5 s of a stereo tone, MP3 (its samples need converting).
ff -f lavfi -i "sine=frequency=300:sample_rate=44100:duration=1.5" -ac 2 -c:a libmp3lame -b:a 128k tone.mp3
# Video of a codec this program has no decoder for (an unknown tag), with sound.
ff -f lavfi -i "testsrc=size=160x120:rate=25:duration=2" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
   -ac 2 -c:v mpeg4 -vtag QQQQ -c:a mp2 -b:a 96k -strict -1 unknown_video.avi
# Not a media file at all: plain text, which no demuxer takes (random bytes now and then look like H.263).
printf "This file holds no pictures and no sound.\n%.0s" {1..100} > noise.bin
touch media.stamp
