#!/usr/bin/env bash
# Checks the live test's files with the Linux tools, then starts a channel from
# a folder that lacks avcodec-59.dll.  live_files.sh WINE_RUN BIN
set -eu
run=$1 bin=$2
shots=$bin/screenshots
"$run" "$bin/dremlib_live_tests.exe" \
    --gtest_filter='Live.CapturedPictureIsAFrameOfTheClip:Live.RecordingGrowsWhileItRunsAndIsClosedAtTheStop'
size=$(identify -format '%w %h %z' "$shots/capture.bmp")
[ "$size" = "352 288 8" ] || { echo "capture.bmp: $size"; exit 1; }
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 \
    "$shots/recording.h264")
[ "$probe" = "h264,704,576" ] || { echo "recording.h264: $probe"; exit 1; }
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 \
    "$shots/recording.avi")
[ "$probe" = "h264,704,576" ] || { echo "recording.avi: $probe"; exit 1; }
errors=$(ffmpeg -nostdin -v error -i "$shots/recording.avi" -f null - 2>&1)
[ -z "$errors" ] || { echo "recording.avi: $errors"; exit 1; }

dir=$bin/nocodec
rm -rf "$dir" && mkdir -p "$dir"
cp "$bin/dremlib_live_tests.exe" "$bin/Dremlib.dll" "$bin/avutil-57.dll" "$dir/"
out=$("$run" "$dir/dremlib_live_tests.exe" --gtest_filter='LiveWithoutCodec.*' 2>&1) || { echo "$out"; exit 1; }
echo "$out"
rm -rf "$dir"
case $out in *SKIPPED*) echo "the codec was found"; exit 1 ;; esac
echo "live files and the start without the codec: ok"
