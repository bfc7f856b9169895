#!/bin/sh
# After the device tree deleted area "North" (2) with its sub-area (3), the rows left
# in the database, read with the sqlcipher shell: nothing of the two areas or of the
# devices in them (5 admin's, 7 bob's) remains; everything else does.
set -eu
wine_run=$1 bin=$2
cd "$bin"
rm -f tree_deleted.mdb
VISTREL_KEEP_TREE_DB=1 WINEDEBUG=-all "$wine_run" ./client_device_tree_tests.exe \
  --gtest_filter=PreDeviceTest.DeletingANestedAreaRemovesEverythingBelowIt >/dev/null
out=$(printf "%s\n" "PRAGMA key='qorda';" \
  "SELECT 'areas', group_concat(AreaID) FROM (SELECT AreaID FROM DevAreaMng ORDER BY AreaID);" \
  "SELECT 'devices', group_concat(DevID) FROM (SELECT DevID FROM DeviceInfoMng ORDER BY DevID);" \
  "SELECT 'channels', count(*) FROM CarmeraInfoMng WHERE DevID IN (5, 7);" \
  "SELECT 'pins', count(*) FROM MapHotPointMng WHERE DevID IN (5, 7);" \
  "SELECT 'entries', count(*) FROM GroupPollChnMng WHERE DevID IN (5, 7);" \
  "SELECT 'kept', count(*) FROM CarmeraInfoMng WHERE DevID = 1;" \
  | sqlcipher tree_deleted.mdb | tr -d '\r' | grep -v '^ok$')
expected="areas|1,4
devices|1,2,3,4,6
channels|0
pins|0
entries|0
kept|3"
rm -f tree_deleted.mdb
if [ "$out" != "$expected" ]; then
  printf "rows left:\n%s\nexpected:\n%s\n" "$out" "$expected" >&2
  exit 1
fi
echo "deleted rows ok"
