#!/usr/bin/env bash
# Small media for the transcoder tests, made with the ffmpeg tool into the folder given as $1.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }
video() { echo "testsrc=size=$1:rate=$2:duration=$3"; }
tone() { echo "sine=frequency=$1:sample_rate=$2:duration=$3"; }

# MPEG-2 program stream, 320x240, 25 fps, stereo MPEG audio: the main source.
ff -f lavfi -i "$(video 320x240 25 3)" -f lavfi -i "$(tone 440 48000 3)" -ac 2 \
   -c:v mpeg2video -b:v 800k -g 12 -c:a mp2 -b:a 128k -f vob av.mpg
# A second, shorter one for joining.
ff -f lavfi -i "$(video 320x240 25 2)" -f lavfi -i "$(tone 660 48000 2)" -ac 2 \
   -c:v mpeg2video -b:v 800k -g 12 -c:a mp2 -b:a 128k -f vob av2.mpg
# A longer one for cutting, limits and stopping: 12 s, 176x144.
ff -f lavfi -i "$(video 176x144 25 12)" -f lavfi -i "$(tone 440 44100 12)" -ac 2 \
   -c:v mpeg2video -b:v 400k -g 12 -c:a mp2 -b:a 96k -f vob long.mpg
# The same cut in the middle of a group of pictures: it starts with pictures that are not key frames.
tail -c +60001 long.mpg > cut.mpg
# Audio only: 16-bit WAV with every sample at 20000, and one at -20000 on the right channel.
ff -f lavfi -i "aevalsrc=exprs=20000/32768|-20000/32768:sample_rate=44100:duration=1" -c:a pcm_s16le level.wav
# A plain stereo tone.
ff -f lavfi -i "$(tone 1000 44100 2)" -ac 2 -c:a pcm_s16le tone.wav
# Audio that starts 2 s after the video (Matroska keeps the offset).
ff -f lavfi -i "$(video 176x144 25 4)" -itsoffset 2 -f lavfi -i "$(tone 440 48000 2)" -ac 2 \
   -c:v mpeg2video -b:v 400k -c:a mp2 -b:a 96k -map 0:v -map 1:a late_audio.mkv
# A transport stream whose time stamps jump 20 s forward after 2 s.
ff -f lavfi -i "$(video 176x144 25 2)" -c:v mpeg2video -b:v 400k -g 12 -f mpegts jump_a.ts
ff -f lavfi -i "$(video 176x144 25 2)" -c:v mpeg2video -b:v 400k -g 12 -output_ts_offset 22 -f mpegts jump_b.ts
cat jump_a.ts jump_b.ts > jump.ts
rm -f jump_a.ts jump_b.ts
# MPEG audio whose 21st packet repeats the time of the 20th.
ff -f lavfi -i "$(tone 440 48000 3)" -c:a mp2 repeated_plain.mkv
ff -i repeated_plain.mkv -c copy -bsf:a "setts=ts=if(eq(N\\,20)\\,PREV_OUTPTS\\,TS)" repeated_time.mkv
rm -f repeated_plain.mkv
# MPEG audio that changes from 48000 Hz to 44100 Hz after 2 s.
ff -f lavfi -i "$(tone 440 48000 2)" -c:a mp2 -f mpegts rates_a.ts
ff -f lavfi -i "$(tone 440 44100 2)" -c:a mp2 -output_ts_offset 2 -f mpegts rates_b.ts
cat rates_a.ts rates_b.ts > rates.ts
rm -f rates_a.ts rates_b.ts
# Interlaced MPEG-2, 352x240 at 30000/1001, top field first: a white bar that moves 16 pixels from one
# field to the next.
ff -f lavfi -i "color=c=black:s=352x240:r=60000/1001:d=1" \
   -vf "format=yuv420p,geq=lum='if(between(X-mod(16*N\,272)\,0\,63)\,235\,16)':cb=128:cr=128,tinterlace=mode=interleave_top,setfield=tff" \
   -c:v mpeg2video -flags +ildct+ilme -top 1 -b:v 2000k -f vob interlaced.mpg
# Picture subtitles in a program stream: a white bar at x 100 to 220, y 160 to 200, from 1 s to 3 s; the
# same in Matroska, and there once more with 4:2:2 pictures; and Matroska with text subtitles.
ff -f lavfi -i "$(video 320x240 25 4)" -c:v mpeg2video -b:v 800k -g 12 -f vob no_sub.mpg
ff -f lavfi -i "color=c=black:s=320x240,drawbox=x=100:y=160:w=120:h=40:color=white:t=fill" -frames:v 1 \
   -pix_fmt rgb24 sub_bar.png
cat > sub_bar.xml <<EOF
<subpictures format="NTSC">
  <stream>
    <spu start="00:00:01.00" end="00:00:03.00" image="sub_bar.png" transparent="000000"/>
  </stream>
</subpictures>
EOF
spumux -s 0 sub_bar.xml < no_sub.mpg > picture_sub.mpg 2> /dev/null
ff -fflags +genpts -i picture_sub.mpg -map 0 -c copy picture_sub.mkv
ff -i picture_sub.mpg -map 0 -c:v mpeg2video -pix_fmt yuv422p -c:s copy picture_sub_422.mkv
printf '1\n00:00:01,000 --> 00:00:03,000\nHello\n' > text.srt
ff -f lavfi -i "$(video 320x240 25 4)" -i text.srt -c:v mpeg2video -c:s srt text_sub.mkv
rm -f no_sub.mpg sub_bar.png sub_bar.xml text.srt
# Sound that ends half a second before the picture: 3 s of NTSC video, 2.5 s of audio.
ff -f lavfi -i "$(video 320x240 30000/1001 3)" -f lavfi -i "$(tone 440 48000 2.5)" -ac 2 \
   -c:v mpeg2video -b:v 800k -c:a mp2 -b:a 128k -f vob short_audio.mpg
# Not a media file at all: plain text, which no demuxer takes (random bytes now and then look like H.263).
printf "This file holds no pictures and no sound.\n%.0s" {1..100} > noise.bin
touch media.stamp
