#!/usr/bin/env bash
# exports_check.sh UNDNAME LIST: every decorated name of the export list demangles to its signature.
set -eu
undname=$1 list=$2
names=() signatures=()
while IFS=$'\t' read -r name signature; do
  case $name in ''|'#'*|[!?]*) continue ;; esac
  names+=("$name") signatures+=("$signature")
done < "$list"
[ ${#names[@]} -gt 0 ] || { echo "no decorated names in $list"; exit 1; }
# One run for all names: the tool prints each name, then what it demangles to (an empty
# line when it cannot), then a blank line.
mapfile -t out < <("$undname" "${names[@]}" < /dev/null)
fail=0 at=0
for i in "${!names[@]}"; do
  while [ $at -lt ${#out[@]} ] && [ "${out[$at]}" != "${names[$i]}" ]; do at=$((at + 1)); done
  got=
  if [ $at -lt ${#out[@]} ]; then got=${out[$((at + 1))]:-}; at=$((at + 2)); fi
  if [ "$got" != "${signatures[$i]}" ]; then
    echo "${names[$i]}: demangles to '$got', listed as '${signatures[$i]}'"
    fail=1
  fi
done
exit $fail
