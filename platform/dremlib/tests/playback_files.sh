#!/usr/bin/env bash
# Compares the paused playback picture the Wine test leaves with ffmpeg's
# decode of the same frame of CH01's sub stream, below the texts written on
# it (device name and time).  playback_files.sh WINE_RUN BIN
set -eu
run=$1 bin=$2
shots=$bin/screenshots
"$run" "$bin/dremlib_playback_tests.exe" \
    --gtest_filter='Playback.PausedPictureIsTheClipsFrameAtTheClock:Playback.ClipOfAChannelIsAnAviOfThePlayedFrames:Playback.Downloads*'
frame=$(tr -d '\r\n' < "$shots/playback-paused.txt")
ref=$(printf '%s/testdata/dremlib/CH01-sub-%02d.bmp' "$bin" "$frame")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert "$shots/playback-paused.bmp" -crop 352x224+0+64 +repage "$work/got.png"
convert "$ref" -crop 352x224+0+64 +repage "$work/want.png"
# The neighbouring frame, to show the bound tells frames apart.
other=$(printf '%s/testdata/dremlib/CH01-sub-%02d.bmp' "$bin" $((frame + 1)))
convert "$other" -crop 352x224+0+64 +repage "$work/other.png"
psnr=$(compare -metric PSNR "$work/got.png" "$work/want.png" null: 2>&1 || true)
next=$(compare -metric PSNR "$work/got.png" "$work/other.png" null: 2>&1 || true)
echo "PSNR against frame $frame: $psnr dB; against frame $((frame + 1)): $next dB"
awk -v p="$psnr" -v n="$next" 'BEGIN { exit !(p == "inf" || (p + 0 >= 35 && (n == "inf" || p + 0 > n + 3))) }' ||
    { echo "the paused picture is not frame $frame of the clip"; exit 1; }
echo "paused playback picture: ok"

# The clip: one H.264 stream of the frames played, decoded without an error.
frames=$(tr -d '\r\n' < "$shots/playback-clip.txt")
probe=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$shots/playback-clip.avi")
[ "$probe" = "h264,352,288,$frames" ] || { echo "playback-clip.avi: $probe (want $frames frames)"; exit 1; }
errors=$(ffmpeg -nostdin -v error -i "$shots/playback-clip.avi" -f null - 2>&1)
[ -z "$errors" ] || { echo "playback-clip.avi: $errors"; exit 1; }
echo "playback clip: ok"

# A download of four seconds: 100 frames, decoded without an error.
probe=$(ffprobe -v error -count_frames -select_streams v:0 \
    -show_entries stream=codec_name,width,height,nb_read_frames -of csv=p=0 "$shots/download.avi")
[ "$probe" = "h264,352,288,100" ] || { echo "download.avi: $probe"; exit 1; }
errors=$(ffmpeg -nostdin -v error -i "$shots/download.avi" -f null - 2>&1)
[ -z "$errors" ] || { echo "download.avi: $errors"; exit 1; }
echo "download: ok"
