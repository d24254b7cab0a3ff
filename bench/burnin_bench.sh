#!/usr/bin/env bash
# The cost of drawing a subtitle into the picture (see burnin_bench.cpp) on a 60-second 720x480 MPEG-2
# input whose subtitle is on screen nearly all the time.
#
#   bench/burnin_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/burnin_bench (ninja -C BUILD_DIR burnin_bench; default: build).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-5}"
bench="$build/bin/burnin_bench"
work="${TMPDIR:-/tmp}/quintor-burnin-bench"
mkdir -p "$work"
[ -x "$bench" ] || { echo "no $bench: build the burnin_bench target first" >&2; exit 1; }

# 60 s of NTSC MPEG-2 with AC-3, and 20 subpictures of 3 s each, back to back: two lines of white text with
# a black edge near the bottom.
input="$work/subtitled.vob"
if [ ! -f "$input" ]; then
  plain="$work/plain.vob"
  ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=720x480:rate=30000/1001:duration=60" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=60" -ac 2 \
    -c:v mpeg2video -b:v 6000k -maxrate 9000k -bufsize 1835k -g 15 -c:a ac3 -b:a 192k -f vob "$plain"
  # Three colours for the subpicture: text, edge and a background that is made transparent.
  font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
  line() { echo "drawtext=fontfile=$font:text='$1':fontsize=30:fontcolor=white:borderw=2:bordercolor=black:x=(w-tw)/2:y=$2"; }
  levels="if(gt(val\,128)\,255\,if(lt(val\,16)\,0\,32))"
  ffmpeg -nostdin -v error -y -f lavfi -i "color=c=0x202020:s=720x480,$(line 'A subtitle line of typical length here' 372),$(line 'and its second line below it' 412),format=rgb24,lutrgb=r=$levels:g=$levels:b=$levels" \
    -frames:v 1 -pix_fmt rgb24 "$work/lines.png"
  {
    echo '<subpictures format="NTSC"><stream>'
    for ((k = 0; k < 20; k++)); do
      printf '<spu start="00:00:%02d.00" end="00:00:%02d.90" image="%s" transparent="202020"/>\n' \
        $((k * 3)) $((k * 3 + 2)) "$work/lines.png"
    done
    echo '</stream></subpictures>'
  } > "$work/spu.xml"
  spumux -s 0 "$work/spu.xml" < "$plain" > "$input" 2> "$work/spumux.log"
  rm -f "$plain"
fi
stream=$(ffprobe -v error -show_entries stream=index,codec_name -of csv=p=0 "$input" | awk -F, '$2 == "dvd_subtitle" { print $1 }')
[ -n "$stream" ] || { echo "the input has no subtitle stream" >&2; exit 1; }

"$bench" "$input" "$stream" "$runs"
