#!/bin/sh
# Compares a live capture with the reference picture: fewer than 0.5 % of the pixels may differ
# by more than 2 % (ImageMagick's absolute-error count with a fuzz factor).
set -e
[ -f "$1" ] && [ -f "$2" ] || { echo "missing $1 or $2"; exit 1; }
ae=$(compare -metric AE -fuzz 2% "$1" "$2" null: 2>&1 || true)
size=$(identify -format '%[fx:w*h]' "$2")
echo "pixels apart: $ae of $size"
awk -v a="$ae" -v s="$size" 'BEGIN { exit !(a + 0 == a && a < s / 200) }'
