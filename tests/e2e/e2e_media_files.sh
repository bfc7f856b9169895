#!/usr/bin/env bash
# Reads a picture that a whole-program test kept with ImageMagick and a recording it kept with
# ffprobe and ffmpeg: both are of the sub stream's size.
#   e2e_media_files.sh BIN [PICTURE RECORDING]
# (the live-preview test's live_capture.bmp and live_record.avi unless named)
set -eu
bin=$1
picture=${2:-live_capture.bmp}
record=${3:-live_record.avi}
shots=$bin/screenshots
for f in "$picture" "$record"; do
    [ -f "$shots/$f" ] || { echo "$f: missing (the test before this one did not write it)"; exit 1; }
done
size=$(identify -format '%m %w %h' "$shots/$picture" | sed 's/^BMP[23]/BMP/')
[ "$size" = "BMP 352 288" ] || { echo "$picture: $size"; exit 1; }
probe=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of csv=p=0 \
    "$shots/$record")
[ "$probe" = "h264,352,288" ] || { echo "$record: $probe"; exit 1; }
errors=$(ffmpeg -nostdin -v error -i "$shots/$record" -f null - 2>&1)
[ -z "$errors" ] || { echo "$record: $errors"; exit 1; }
echo "$picture and $record: ok"
