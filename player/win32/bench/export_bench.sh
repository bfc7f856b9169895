#!/usr/bin/env bash
# The conversion export against `ffmpeg -c copy` of the same H.264 stream, in one run:
# qdplay_export_bench.exe (64-bit build, under Wine) exports a D1 recording five times and
# leaves the recording's stream behind; ffmpeg then copies that stream into an AVI file five
# times. Prints both medians in frames per second and their ratio (goal at least 1.0).
#   player/win32/bench/export_bench.sh [FRAMES]     (from the repository; default 15000)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bin=$root/build/win64/bin
cd "$bin"
out=$("$bin/../wine-run" ./qdplay_export_bench.exe "${1:-15000}")
frames=$(awk '/^frames /{print $2}' <<<"$out")
ours=$(awk '/^export frames\/s /{print $3}' <<<"$out")
[ -n "$frames" ] && [ -n "$ours" ] || { echo "export_bench: no figures from the export" >&2; exit 1; }
times=()
for _ in 1 2 3 4 5; do
  start=$(date +%s.%N)
  ffmpeg -v error -y -f h264 -r 25 -i export_bench/raw.h264 -c copy export_bench/theirs.avi
  end=$(date +%s.%N)
  times+=("$(awk -v a="$start" -v b="$end" 'BEGIN{print b - a}')")
done
rm -rf export_bench
theirs=$(printf '%s\n' "${times[@]}" | sort -g | awk -v n="$frames" 'NR==3{printf "%.0f", n / $1}')
echo "$frames D1 frames with voice, median of 5 runs each, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'export (QDPlayStartH264ToAvi to its end report): %10s frames/s\n' "$ours"
printf 'ffmpeg -c copy into AVI:                         %10s frames/s\n' "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN{printf "ratio export / ffmpeg:                           %10.2f (goal >= 1.0)\n", a / b}'
