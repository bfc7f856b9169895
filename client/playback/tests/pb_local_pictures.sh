#!/usr/bin/env bash
# Reads the local-playback pictures the Wine test (client_local_playback_tests, run
# before this) leaves: each is a 24-bit BMP of its recording's size, and close to
# ffmpeg's decode of the same frame of that recording (mean absolute difference),
# closer than to the frames beside it.  pb_local_pictures.sh BIN
set -eu
bin=$1
for tool in identify compare ffmpeg; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not on PATH"; exit 77; }
done
dir=$bin/screenshots/local_pictures
[ -f "$dir/frames.txt" ] || { echo "no frames.txt: the pictures test did not write it"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# mae A B: the mean absolute difference of two pictures, 0 to 1.
mae() { compare -metric MAE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p'; }

n=0
while read -r picture recording frame; do
    kind=$(identify -format '%m %w %h %[channels] %z' "$dir/$picture" | sed 's/^BMP[23]/BMP/')
    [ "$kind" = "BMP 352 288 srgb 8" ] || { echo "$picture: $kind"; exit 1; }
    form=()
    [ "${recording##*.}" = dat ] && form=(-f h264)
    for k in $((frame - 1)) "$frame" $((frame + 1)); do
        ffmpeg -nostdin -v error "${form[@]}" -i "$dir/$recording" -vf "select=eq(n\,$k)" -frames:v 1 \
            -y "$work/$n-$k.png"
    done
    same=$(mae "$dir/$picture" "$work/$n-$frame.png")
    before=$(mae "$dir/$picture" "$work/$n-$((frame - 1)).png")
    after=$(mae "$dir/$picture" "$work/$n-$((frame + 1)).png")
    echo "$picture: $kind; difference to frame $frame of $recording $same (frames beside it $before, $after)"
    awk -v s="$same" -v b="$before" -v a="$after" 'BEGIN { exit !(s <= 0.01 && s < b && s < a) }' ||
        { echo "$picture is not frame $frame of $recording"; exit 1; }
    n=$((n + 1))
done < <(tr -d '\r' < "$dir/frames.txt")
[ "$n" -eq 3 ] || { echo "expected the pictures of three families, found $n"; exit 1; }
echo "local pictures: ok"
