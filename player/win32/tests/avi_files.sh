#!/usr/bin/env bash
# Runs the AVI file tests, then reads every AVI they wrote with ffprobe and ffmpeg: the streams
# list without errors, the H.264 stream is exactly NAME.h264, and the audio of NAME.pcm's
# files is exactly those samples.  avi_files.sh WINE_RUN BIN
set -eu
run=$1 bin=$2
dir=$bin/avitest
rm -rf "$dir"
out=$(cd "$bin" && "$run" "$bin/qdplay_avi_play_tests.exe" --gtest_filter='AviFiles.*' 2>&1) ||
    { printf '%s\n' "$out"; echo "the AVI file tests failed"; exit 1; }
count=0
for avi in "$dir"/*.avi; do
    name=$(basename "$avi")
    [ "$name" = copy_of_live.avi ] && continue
    errors=$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 "$avi" 2>&1 >/dev/null)
    [ -z "$errors" ] || { echo "$name: ffprobe: $errors"; exit 1; }
    if [ -f "$avi.h264" ]; then
        ffmpeg -v error -i "$avi" -map 0:v -c copy -f h264 - | cmp -s - "$avi.h264" \
            || { echo "$name: the H.264 stream differs from what was recorded"; exit 1; }
    fi
    if [ -f "$avi.pcm" ]; then
        ffmpeg -v error -i "$avi" -map 0:a -f s16le - | cmp -s - "$avi.pcm" \
            || { echo "$name: the samples differ from what was recorded"; exit 1; }
    fi
    count=$((count + 1))
done
[ "$count" -ge 6 ] || { echo "only $count AVI files written"; exit 1; }
echo "AVI files: $count ok"
