#!/usr/bin/env bash
# exports_check.sh UNDNAME LIST: every decorated name of the export list demangles to its signature.
set -eu
undname=$1 list=$2
fail=0
while IFS=$'\t' read -r name signature; do
  case $name in ''|'#'*|[!?]*) continue ;; esac
  got=$("$undname" "$name" < /dev/null | sed -n 2p)
  if [ "$got" != "$signature" ]; then
    echo "$name: demangles to '$got', listed as '$signature'"
    fail=1
  fi
done < "$list"
exit $fail
