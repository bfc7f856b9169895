#!/usr/bin/env bash
# wine-run's heap check (VISTREL_HEAPCHECK=1) fails a program that damages its heap, and one
# whose started program does, and passes a sound one.
#   heapcheck_test.sh WINE_RUN HEAP_FAULT_EXE
set -u
run=$1 exe=$2
fails=0
# check, expected (fail or pass), the program's arguments
while read -r check want mode; do
  out=$(VISTREL_HEAPCHECK=$check "$run" "$exe" $mode 2>&1 </dev/null)
  rc=$?
  got=pass
  [ $rc -ne 0 ] && got=fail
  if [ "$got" != "$want" ]; then
    echo "heap_fault $mode (check $check): exit code $rc, expected to $want; its output:"
    printf '%s\n' "$out" | tail -n 20
    fails=$((fails + 1))
  elif [ "$want" = fail ] && ! printf '%s\n' "$out" | grep -q 'err:heap\|warn:heap\|heapcheck: heap'; then
    echo "heap_fault $mode (check $check): failed (exit code $rc) without a heap report"
    fails=$((fails + 1))
  else
    echo "heap_fault $mode (check $check): $got (exit code $rc)"
  fi
done <<'CASES'
1 fail process
1 fail crt
1 fail child process
1 fail child crt
1 pass none
CASES
exit $((fails > 0))
