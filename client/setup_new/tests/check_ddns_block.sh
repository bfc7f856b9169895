#!/bin/sh
# The DDNS test block that the Windows test kept: its user name, read back as
# code page 936 with iconv, is the text the test typed.
set -eu
run=$1 bin=$2
cd "$bin"
rm -f ddns_block.bin
VISTREL_KEEP_DDNS_BLOCK=1 WINEDEBUG=-all $run ./client_setup_new_tests.exe \
    --gtest_filter=NewSetupTest.DdnsUnlistedProviderKeepsEverythingAndAnAccountIsNeededToTest >/dev/null
user=$(dd if=ddns_block.bin bs=1 skip=4 count=132 2>/dev/null | tr -d '\000' | iconv -f CP936 -t UTF-8)
rm -f ddns_block.bin
[ "$user" = "$(printf '\347\224\250\346\210\267')" ] || { echo "user name read back as: $user"; exit 1; }
echo "ddns block ok"
