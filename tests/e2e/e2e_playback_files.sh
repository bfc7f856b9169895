#!/usr/bin/env bash
# Reads the file the playback test of the whole program (e2e_tests, run before this)
# downloaded: ffprobe sees one H.264 stream of the sub stream's size, and ffmpeg
# decodes all of its ten seconds without an error.  e2e_playback_files.sh BIN
set -eu
f=$1/screenshots/playback_download.avi
[ -f "$f" ] || { echo "playback_download.avi: missing (the playback test did not write it)"; exit 1; }
probe=$(ffprobe -v error -show_entries stream=codec_type,codec_name,width,height -of csv=p=0 "$f")
[ "$probe" = "h264,video,352,288" ] || { echo "playback_download.avi: $probe"; exit 1; }
errors=$(ffmpeg -nostdin -v error -i "$f" -f null - 2>&1)
[ -z "$errors" ] || { echo "playback_download.avi: $errors"; exit 1; }
frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f")
[ "$frames" = 250 ] || { echo "playback_download.avi: $frames frames, not the 10 s at 25 a second"; exit 1; }
echo "playback download: ok ($frames frames)"
