#!/bin/sh
# The export writer's file against the golden one: same bytes, three CR LF lines
# of 145 bytes, and readable as code page 936 with the device name in it.
set -eu
exe=$1
golden=$2
out=$(mktemp)
trap 'rm -f "$out" "$out.txt"' EXIT
DEVDLG_EXPORT_OUT=$out "$exe" --gtest_filter=SearchExport.TwoDevicesGiveTheGoldenFile >/dev/null
cmp "$out" "$golden"
[ "$(wc -c < "$out")" -eq 435 ]
[ "$(tr -cd '\n' < "$out" | wc -c)" -eq 3 ]
iconv -f CP936 -t UTF-8 "$out" | tr '\0' '|' > "$out.txt"
head -n 1 "$out.txt" | grep -q '^DECIVE NAME|'
grep -q '^前门 NVR|' "$out.txt"
