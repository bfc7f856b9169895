#!/usr/bin/env bash
# Reads the clips of a size split that the Wine test leaves: each is one H.264
# stream of the frames its stop reported, decoded by ffmpeg without an error.
# pb_clip_files.sh WINE_RUN BIN
set -eu
run=$1 bin=$2
dir=$bin/screenshots/pb_clips
rm -rf "$dir"
"$run" "$bin/client_playback_tests.exe" --gtest_filter='RemoteClipTest.SplitAtTheRecordSizeGivesFilesWhoseTimesMeet'
n=0
while read -r name frames; do
    probe=$(ffprobe -v error -count_frames -select_streams v:0 \
        -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "$dir/$name")
    [ "$probe" = "h264,$frames" ] || { echo "$name: $probe (want $frames frames)"; exit 1; }
    errors=$(ffmpeg -nostdin -v error -i "$dir/$name" -f null - 2>&1)
    [ -z "$errors" ] || { echo "$name: $errors"; exit 1; }
    echo "$name: h264, $frames frames"
    n=$((n + 1))
done < <(tr -d '\r' < "$dir/frames.txt")
[ "$n" -ge 2 ] || { echo "expected two clips, found $n"; exit 1; }
echo "clips of a split: ok"
