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
