#!/usr/bin/env bash
# Small media for the probe, source and command-line tests, made with the ffmpeg tool into the folder $1.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }

# MPEG-2 program stream, 320x240 at 25 fps, stereo MPEG audio, 2 s.
ff -f lavfi -i "testsrc=size=320x240:rate=25:duration=2" -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
   -ac 2 -c:v mpeg2video -b:v 600k -g 12 -c:a mp2 -b:a 128k -f mpeg av.mpg
# Transport stream, 176x144 at 29.97 fps, audio marked English, one named service.
ff -f lavfi -i "testsrc=size=176x144:rate=30000/1001:duration=1" -f lavfi -i "sine=sample_rate=44100:duration=1" \
   -c:v mpeg2video -b:v 300k -c:a mp2 -b:a 64k -metadata:s:a:0 language=eng \
   -metadata service_provider=Quintor -metadata service_name=Probe -f mpegts ntsc.ts
# Audio only, with a title.
ff -f lavfi -i "sine=sample_rate=8000:duration=1" -c:a pcm_s16le -metadata title="Probe Tone" tone.wav
# A German locale (decimal comma) for the number texts, used through LOCPATH; optional.
mkdir -p locale
localedef -i de_DE -f UTF-8 locale/de_DE.UTF-8 2>/dev/null || rm -rf locale/de_DE.UTF-8
touch media.stamp
