#!/usr/bin/env bash
# The transcode command through the conversion component: a stop request as Ctrl+C sends it leaves a
# finished output and exit status 130; a run to the end exits 0.
# usage: transcode_background_test.sh CLI MEDIA_DIR WORK_DIR
set -euo pipefail
cli="$1"; media="$2"; work="$3"
rm -rf "$work"; mkdir -p "$work"
passed=0; failed=0
check() { if eval "$2"; then passed=$((passed + 1)); else echo "FAILED: $1"; failed=$((failed + 1)); fi; }
duration() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" 2>/dev/null || true; }
positive() { awk -v d="$1" 'BEGIN { exit !(d + 0 > 0) }'; }

# Rate emulation makes the 8-second input take 8 seconds, so the stop arrives half-way.
out="$work/stopped.avi"
"$cli" transcode -re -i "$media/long.mpg" -vcodec mpeg4 -acodec mp2 "$out" 2> "$work/stopped.txt" &
pid=$!
for _ in $(seq 1 2000); do
  if [ -f "$out" ] && [ "$(stat -c %s "$out")" -gt 20000 ]; then break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
kill -INT "$pid" 2>/dev/null || true
set +e; wait "$pid"; status=$?; set -e
check "stopped run exits with 130 (got $status)" '[ "$status" -eq 130 ]'
d="$(duration "$out")"
check "stopped output has a positive duration ($d)" 'positive "$d"'
check "stopped output is shorter than the input ($d)" 'awk -v d="$d" "BEGIN { exit !(d + 0 < 7.5) }"'

set +e; "$cli" transcode -i "$media/clip.mpg" -vcodec mpeg4 -acodec mp2 "$work/full.avi" 2> "$work/full.txt"; status=$?; set -e
check "full run exits with 0 (got $status)" '[ "$status" -eq 0 ]'
d="$(duration "$work/full.avi")"
check "full output has a positive duration ($d)" 'positive "$d"'

set +e; "$cli" transcode -i "$media/noise.bin" "$work/bad.avi" 2> "$work/bad.txt"; status=$?; set -e
check "unreadable input exits with 1 (got $status)" '[ "$status" -eq 1 ]'
check "unreadable input leaves no output" '[ ! -e "$work/bad.avi" ]'

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
