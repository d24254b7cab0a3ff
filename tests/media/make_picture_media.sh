#!/usr/bin/env bash
# Small pictures for the picture file and water mark tests, made with the ffmpeg tool into the folder $1.
set -euo pipefail
out="$1"
mkdir -p "$out"
cd "$out"
ff() { ffmpeg -nostdin -v error -y "$@"; }

ff -f lavfi -i "color=c=0xFF0000:s=40x30,format=rgb24" -frames:v 1 red.png
ff -f lavfi -i "color=c=0x0000FF:s=20x10,format=bgr24" -frames:v 1 blue.bmp
ff -f lavfi -i "color=c=0x00FF00:s=32x16,format=rgb24" -frames:v 1 -q:v 2 green.jpg
# Red, half transparent.
ff -f lavfi -i "color=c=0xFF000080:s=16x16,format=rgba" -frames:v 1 alpha.png
# Yellow, the size of red.png, for a file that changes between frames.
ff -f lavfi -i "color=c=0xFFFF00:s=40x30,format=rgb24" -frames:v 1 yellow.png
head -c 60 red.png > truncated.png
echo "not a picture" > notes.txt
# Magenta, large enough to show in a converted picture.
ff -f lavfi -i "color=c=0xFF00FF:s=160x96,format=rgb24" -frames:v 1 magenta.png
touch media.stamp
