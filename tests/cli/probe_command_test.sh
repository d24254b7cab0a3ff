#!/usr/bin/env bash
# quintordvd-cli probe: agrees with ffprobe; a broken codec library in LibAV fails the command.
# Arguments: the cli, the probe media folder, a work folder, the file name of the codec library,
# and further files to compare with ffprobe (the sample disc's title VOB).
set -uo pipefail
cli="$1"; media="$2"; work="$3"; codecLibrary="$4"; shift 4
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
expect_in() { grep -qF -- "$1" <<<"$2" || fail "missing '$1' in:"$'\n'"$2"; }

file="$media/av.mpg"
for probed in "$file" "$@"; do
    out=$("$cli" probe "$probed"); status=$?
    [ "$status" -eq 0 ] || fail "probe of $probed exited with $status"

    # Duration: ffprobe's seconds with six decimals, shown as hh:mm:ss.zzz (milliseconds truncated).
    seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$probed")
    whole=${seconds%.*}; fraction=${seconds#*.}
    expect_in "$(printf 'Duration: %02d:%02d:%02d.%s' $((whole / 3600)) $((whole / 60 % 60)) $((whole % 60)) "${fraction:0:3}")" "$out"

    streams=$(ffprobe -v error -show_entries format=nb_streams -of csv=p=0 "$probed")
    [ "$(grep -c '^Stream #' <<<"$out")" -eq "$streams" ] || fail "stream count differs from $streams"

    while IFS=, read -r codec type width height; do
        Type="$(tr '[:lower:]' '[:upper:]' <<<"${type:0:1}")${type:1}"
        expect_in "$Type: $codec" "$out"
        [ "$type" = video ] && expect_in "${width}x${height}" "$out"
    done < <(ffprobe -v error -show_entries stream=codec_name,codec_type,width,height -of csv=p=0 "$probed")
done

# A missing file: the probe's text, exit 1.
err=$("$cli" probe "$media/missing.mpg" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "missing file exited with $status"
[ "$err" = "$media/missing.mpg: No such file or directory" ] || fail "missing file said: $err"

# Wrong use: exit 2.
"$cli" probe >/dev/null 2>&1; [ $? -eq 2 ] || fail "probe without a file did not exit with 2"

# A copy of the cli with a LibAV folder holding a file named like the codec library that is not one.
rm -rf "$work"; mkdir -p "$work/LibAV"
cp "$cli" "$work/quintordvd-cli"
echo "not a library" > "$work/LibAV/$codecLibrary"
err=$("$work/quintordvd-cli" probe "$file" 2>&1 >/dev/null); status=$?
[ "$status" -eq 1 ] || fail "broken LibAV exited with $status"
case "$err" in
    "Load library $work/LibAV/$codecLibrary error: "*) ;;
    *) fail "broken LibAV said: $err" ;;
esac
# Without that folder the system's libraries serve.
rm -rf "$work/LibAV"
"$work/quintordvd-cli" probe "$file" >/dev/null || fail "the copy without LibAV failed"
rm -rf "$work"

[ "$failures" -eq 0 ] && echo "cli probe: all checks passed"
exit $((failures > 0))
