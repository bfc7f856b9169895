#!/bin/sh
# The recordings a wall window finished (one per device type, each with its end
# time in the name), read by ffprobe: every one holds an H.264 video stream.
set -eu
wine_run=$1 bin=$2
cd "$bin"
[ -n "${KEEP:-}" ] || rm -rf wall_records
VISTREL_KEEP_RECORDS=1 WINEDEBUG=-all "$wine_run" ./client_wall_tools_tests.exe \
  --gtest_filter=WallToolsTest.RecordingWritesTheTypesExtensionAndItsStopGivesTheEndTimeName >/dev/null
n=0
for f in wall_records/*; do
  [ -f "$f" ] || continue
  case "$f" in
    *_[0-9][0-9][0-9][0-9][0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].*) ;;
    *) echo "no end time in $f" >&2; exit 1 ;;
  esac
  codec=$(ffprobe -v error -select_streams v:0 -show_entries stream=codec_name -of csv=p=0 "$f")
  if [ "$codec" != "h264" ]; then
    echo "ffprobe does not read $f as H.264: '$codec'" >&2
    exit 1
  fi
  n=$((n + 1))
done
[ -n "${KEEP:-}" ] || rm -rf wall_records
if [ "$n" != 4 ]; then
  echo "$n recordings, expected 4" >&2
  exit 1
fi
echo "4 recordings read"
