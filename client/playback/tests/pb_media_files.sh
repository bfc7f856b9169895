#!/usr/bin/env bash
# Reads the clips of a size split and the downloads that the Wine tests
# (client_playback_tests, run before this) leave: each is one H.264 stream of the
# frames listed for it, decoded by ffmpeg without an error.  pb_media_files.sh BIN
set -eu
bin=$1

# check TEST FOLDER: reads the "name frames" lines of FOLDER/frames.txt that TEST wrote.
check() {
    local dir=$bin/screenshots/$2 n=0
    [ -f "$dir/frames.txt" ] || { echo "$2: no frames.txt ($1 did not write it)"; exit 1; }
    while read -r name frames; do
        probe=$(ffprobe -v error -count_frames -select_streams v:0 \
            -show_entries stream=codec_name,nb_read_frames -of csv=p=0 "$dir/$name")
        [ "$probe" = "h264,$frames" ] || { echo "$name: $probe (want $frames frames)"; exit 1; }
        errors=$(ffmpeg -nostdin -v error -i "$dir/$name" -f null - 2>&1)
        [ -z "$errors" ] || { echo "$name: $errors"; exit 1; }
        echo "$name: h264, $frames frames"
        n=$((n + 1))
    done < <(tr -d '\r' < "$dir/frames.txt")
    [ "$n" -ge 2 ] || { echo "$2: expected at least two files, found $n"; exit 1; }
}

check 'RemoteClipTest.SplitAtTheRecordSizeGivesFilesWhoseTimesMeet' pb_clips
check 'RemoteDownloadTest.ThreeCheckedFilesDownloadInTurn' pb_downloads
echo "clips and downloads: ok"
