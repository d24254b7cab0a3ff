#!/usr/bin/env bash
# How long listing a disc's titles with their roles takes: `quintordvd-cli titles` and `titles --json` on
# the 99-title disc and the decoy disc of the role tests, with lsdvd on the same discs for scale.
#
#   bench/titles_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR holds bin/quintordvd-cli and role_dvds/ (ninja -C BUILD_DIR quintordvd-cli role_dvds; default:
# build).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-$here/../build}" && pwd)"
runs="${2:-5}"
cli="$build/bin/quintordvd-cli"
work="${TMPDIR:-/tmp}/quintor-titles-bench"
mkdir -p "$work"
source "$here/measure.sh"
[ -x "$cli" ] || { echo "no $cli: build quintordvd-cli first" >&2; exit 1; }

printf '%-8s %-14s %10s %10s\n' disc command seconds "peak KiB"
for disc in many decoys; do
  path="$build/role_dvds/$disc"
  [ -d "$path" ] || { echo "no $path: build the role_dvds target first" >&2; exit 1; }
  for command in "titles" "titles --json" "lsdvd"; do
    times=() memory=()
    for ((run = 0; run < runs; run++)); do
      if [ "$command" = lsdvd ]; then
        read -r seconds kib < <(measure lsdvd -x "$path")
      else
        read -r seconds kib < <(measure "$cli" $command "$path")
      fi
      times+=("$seconds") memory+=("$kib")
    done
    printf '%-8s %-14s %10s %10s\n' "$disc" "$command" "$(median "${times[@]}")" "$(median "${memory[@]}")"
  done
done
