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
