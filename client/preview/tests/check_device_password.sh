#!/bin/sh
# A device added through the device dialog with password "n3w-pass": the sqlcipher
# shell shows its row with the password only in protected form.
set -eu
wine_run=$1 bin=$2
cd "$bin"
rm -f devcfg_added.mdb
VISTREL_KEEP_DEVCFG_DB=1 WINEDEBUG=-all "$wine_run" ./client_device_dialog_tests.exe \
  --gtest_filter=DeviceCfgTest.AddStoresAProtectedPasswordARecordAndAnItemInEveryTree >/dev/null
out=$(printf "%s\n" "PRAGMA key='qorda';" \
  "SELECT ServerName, LoginPsw FROM DeviceInfoMng WHERE ServerName = 'Front';" \
  | sqlcipher devcfg_added.mdb | tr -d '\r' | grep -v '^ok$')
rm -f devcfg_added.mdb
case "$out" in
  Front\|dpapi:*) ;;
  *) printf "row read: %s\n" "$out" >&2; exit 1 ;;
esac
if printf "%s" "$out" | grep -q 'n3w-pass'; then
  echo "the clear password is in the file" >&2
  exit 1
fi
echo "protected password ok"
