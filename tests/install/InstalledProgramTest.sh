#!/usr/bin/env bash
# Installs the build into a scratch prefix and starts the installed program offscreen with the sample disc
# as its argument: the import is seen in the settings file, which records the disc imported last.
# Usage: InstalledProgramTest.sh BUILD_DIR SAMPLE_DISC
set -euo pipefail
build=$1
disc=$2
scratch=$(mktemp -d)
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log"
for file in bin/quintordvd bin/quintordvd-cli lib/quintor/LibAV/libdvddec.so lib/quintor/quintorflvformat.ini \
  lib/quintor/skin/quintor.qss share/applications/quintordvd.desktop share/icons/hicolor/64x64/apps/quintordvd.png; do
  [ -e "$scratch/prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
grep -q '^MimeType=.*application/x-iso9660-image' "$scratch/prefix/share/applications/quintordvd.desktop"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$scratch/prefix/share/applications/quintordvd.desktop"
fi

# The command line finds its plug-in beside itself.
"$scratch/prefix/bin/quintordvd-cli" titles "$disc" | grep -q '^Title 1:'

mkdir -p "$scratch/home" "$scratch/config"
settings="$scratch/config/quintor/quintordvdtoflvconverter.ini"
HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
  "$scratch/prefix/bin/quintordvd" "$disc" >"$scratch/program.log" 2>&1 &
program_pid=$!
for _ in $(seq 1 600); do
  if grep -qxF "LastDisc=$disc" "$settings" 2>/dev/null; then
    exit 0
  fi
  kill -0 "$program_pid" 2>/dev/null || { echo "the program ended:"; cat "$scratch/program.log"; exit 1; }
  sleep 0.2
done
echo "the disc was not imported:"
cat "$scratch/program.log" "$settings" 2>/dev/null
exit 1
