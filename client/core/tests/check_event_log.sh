#!/bin/sh
# Day log files written by the Windows test, read back as code page 936 with
# iconv, are byte for byte the golden UTF-8 files; no other file was written.
set -eu
run=$1 golden=$2 bin=$3
cd "$bin"
rm -rf eventlog_out
VISTREL_KEEP_EVENTLOG=1 WINEDEBUG=-all $run ./client_core_tests.exe --gtest_filter=EventLog.DayFilesGetTheComposedLines >/dev/null
(cd "$golden" && find . -type f -name '*.log' | sort) > expected.list
(cd eventlog_out && find . -type f | sort) > written.list
diff expected.list written.list
while read -r f; do
  iconv -f CP936 -t UTF-8 "eventlog_out/$f" > eventlog.utf8
  cmp "$golden/$f" eventlog.utf8
done < expected.list
rm -rf eventlog_out eventlog.utf8 expected.list written.list
echo "event log files ok"
