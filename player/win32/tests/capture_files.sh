#!/usr/bin/env bash
# Runs the window capture test, then reads its BMPs with ImageMagick: both are 352 x 288 and
# equal, pixel for pixel, the picture the test expected.  capture_files.sh WINE_RUN BIN
set -eu
run=$1 bin=$2
shots=$bin/screenshots
rm -f "$shots"/qdplay_capture*.bmp
rc=0
(cd "$bin" && "$run" "$bin/qdplay_play_tests.exe" --gtest_filter='PlayTest.CapturesFromTheWindowAreThePictureShown') || rc=$?
[ "$rc" = 0 ] || { echo "capture_files: the capture test ended with exit code $rc"; exit 1; }
for f in qdplay_capture.bmp qdplay_capture_buf.bmp; do
    size=$(identify -format '%m %w %h' "$shots/$f" | sed 's/^BMP[23]/BMP/')
    [ "$size" = "BMP 352 288" ] || { echo "$f: $size"; exit 1; }
    ae=$(compare -metric AE "$shots/$f" "$shots/qdplay_capture_want.png" null: 2>&1 || true)
    [ "$ae" = "0" ] || { echo "$f: $ae pixels differ"; exit 1; }
done
echo "captures: ok"
