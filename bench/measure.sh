# The benchmarks' measuring: sourced by the scripts, which set $work (a folder for scratch files).

# Runs a command (a program, or a function the script exported) under /usr/bin/time; prints
# "seconds kilobytes" (the peak of the largest process).
measure() {
  local report="$work/time.txt"
  /usr/bin/time -v -o "$report" bash -c '"$@"' measure "$@" >/dev/null 2>"$work/stderr.txt" ||
    { echo "failed: $*" >&2; tail -5 "$work/stderr.txt" >&2; exit 1; }
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$report" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$report")
  echo "$wall $rss"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

# Runs a command like measure and prints each thread name's share of the processor time the command's
# program took, largest first ("qd-job 58% qd-venc 20% ..."; threads without a name of the engine's are
# summed as "main"). The threads are read every 20 ms: a thread's last moments before it ends may be
# missed.
stages() {
  bash -c '"$@"' stages "$@" >/dev/null 2>"$work/stderr.txt" &
  local pid=$! child stat line tid comm fields
  local -A ticks names
  while kill -0 "$pid" 2>/dev/null; do
    child=
    read -r child _ <"/proc/$pid/task/$pid/children" 2>/dev/null || :
    for stat in /proc/"${child:-$pid}"/task/*/stat; do
      { read -r line <"$stat"; } 2>/dev/null || continue
      tid=${line%% *}
      comm=${line#*\(}
      comm=${comm%\)*}
      read -ra fields <<<"${line##*\) }"
      ticks[$tid]=$((fields[11] + fields[12]))
      names[$tid]=$comm
    done
    sleep 0.02
  done
  wait "$pid" || { echo "failed: $*" >&2; tail -5 "$work/stderr.txt" >&2; exit 1; }
  for tid in "${!ticks[@]}"; do echo "${names[$tid]} ${ticks[$tid]}"; done |
    awk '$1 != "bash" { n = ($1 ~ /^qd-/) ? $1 : "main"; t[n] += $2; all += $2 }
      END { for (n in t) printf "%s %d\n", n, all ? 100 * t[n] / all + 0.5 : 0 }' |
    sort -k2,2nr | awk '{ printf "%s%s %s%%", (NR > 1 ? " " : ""), $1, $2 } END { print "" }'
}

# The SSIM of an output's pictures against the source VOB's ($vob), scaled to its 720x480; "-" for an
# output without pictures.
ssim() {
  local out=$1
  ffprobe -v error -select_streams v -show_entries stream=index -of csv=p=0 "$out" | grep -q . ||
    { echo "-"; return; }
  ffmpeg -nostdin -v info -i "$out" -i "$vob" -lavfi \
    "[0:v]scale=720:480:flags=bicubic,setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]ssim=shortest=1" \
    -f null - 2>&1 | sed -n 's/.*SSIM .*All:\([0-9.]*\).*/\1/p' | tail -1
}

# The comparison table: table_header, then a report line per program. $columns sets the widths of the
# first two columns (default "22 12").
table_header() {
  local w=(${columns:-22 12})
  printf "%-${w[0]}s %-${w[1]}s %8s %8s %9s %7s %11s %10s\n" conversion program seconds MB "size KB" SSIM \
    "time ratio" "mem ratio"
}

report() { # CONVERSION PROGRAM TIMES RSS OUTPUT [ENGINE_TIME ENGINE_RSS]
  local w=(${columns:-22 12}) t m size s
  t=$(median $3); m=$(median $4)
  size=$(( $(stat -c %s "$5") / 1024 ))
  s=$(ssim "$5")
  awk -v f="%-${w[0]}s %-${w[1]}s %8.2f %8.1f %9d %7s" -v c="$1" -v p="$2" -v t="$t" -v m="$m" -v size="$size" \
    -v s="$s" -v et="${6:-}" -v em="${7:-}" 'BEGIN {
    line = sprintf(f, c, p, t, m / 1024, size, s)
    if (et != "") line = line sprintf(" %11.3f %10.3f", et / t, em / m)
    print line }'
}
