#!/usr/bin/env bash
# Installs what the speed benchmark compares the engine with besides the ffmpeg tool: HandBrakeCLI.
# Only for bench/speed_bench.sh; the build and the tests do not need it.
set -euo pipefail
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get install -y --no-install-recommends handbrake-cli
