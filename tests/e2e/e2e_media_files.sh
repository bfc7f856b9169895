#!/usr/bin/env bash
# Runs the live-preview test of the whole program, then reads the picture its capture
# button wrote with ImageMagick and the recording its record button wrote with ffprobe
# and ffmpeg: both are of the sub stream's size.  e2e_media_files.sh WINE_RUN BIN
set -eu
run=$1 bin=$2
shots=$bin/screenshots
rm -f "$shots/live_capture.bmp" "$shots/live_record.avi"
"$run" "$bin/e2e_tests.exe" --gtest_filter='VistrelExe.LivePreviewOfTheDemoWorldOpensMovesAndReopens'
size=$(identify -format '%m %w %h' "$shots/live_capture.bmp" | sed 's/^BMP[23]/BMP/')
[ "$size" = "BMP 352 288" ] || { echo "live_capture.bmp: $size"; exit 1; }
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 \
    "$shots/live_record.avi")
[ "$probe" = "h264,352,288" ] || { echo "live_record.avi: $probe"; exit 1; }
errors=$(ffmpeg -nostdin -v error -i "$shots/live_record.avi" -f null - 2>&1)
[ -z "$errors" ] || { echo "live_record.avi: $errors"; exit 1; }
echo "live capture and recording: ok"
