#!/usr/bin/env bash
# Reads the picture the live-preview test of the whole program (e2e_tests, run before
# this) captured with ImageMagick and the recording it made with ffprobe and ffmpeg:
# both are of the sub stream's size.  e2e_media_files.sh BIN
set -eu
bin=$1
shots=$bin/screenshots
for f in live_capture.bmp live_record.avi; do
    [ -f "$shots/$f" ] || { echo "$f: missing (the live-preview test did not write it)"; exit 1; }
done
size=$(identify -format '%m %w %h' "$shots/live_capture.bmp" | sed 's/^BMP[23]/BMP/')
[ "$size" = "BMP 352 288" ] || { echo "live_capture.bmp: $size"; exit 1; }
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 \
    "$shots/live_record.avi")
[ "$probe" = "h264,352,288" ] || { echo "live_record.avi: $probe"; exit 1; }
errors=$(ffmpeg -nostdin -v error -i "$shots/live_record.avi" -f null - 2>&1)
[ -z "$errors" ] || { echo "live_record.avi: $errors"; exit 1; }
echo "live capture and recording: ok"
