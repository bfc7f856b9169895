#!/usr/bin/env bash
# wine-run's heap check (VISTREL_HEAPCHECK=1) fails a program that damages its heap, and one
# whose started program does, and passes a sound one, also one whose sweeps meet blocks being
# freed by other threads. Its reading of the reports forgives a sweep's failed checks of a
# block being freed, and only those: a block written past its end stays a fault.
#   heapcheck_test.sh WINE_RUN HEAP_FAULT_EXE
set -u
run=$1 exe=$2
fails=0
# judge NAME WANT RC OUTPUT
judge() {
  local got=pass
  [ "$3" -ne 0 ] && got=fail
  # A thread that crashed does not always end the program with an error.
  printf '%s\n' "$4" | grep -q 'Unhandled page fault\|Unhandled exception' && got=fail
  if [ "$got" != "$2" ]; then
    echo "$1: exit code $3, expected to $2; its output:"
    printf '%s\n' "$4" | tail -n 20
    fails=$((fails + 1))
  elif [ "$2" = fail ] && ! printf '%s\n' "$4" | grep -q 'err:heap\|warn:heap\|heapcheck: heap'; then
    echo "$1: failed (exit code $3) without a heap report"
    fails=$((fails + 1))
  else
    echo "$1: $got (exit code $3)"
  fi
}

# check, expected (fail or pass), the program's arguments
while read -r check want mode; do
  out=$(VISTREL_HEAPCHECK=$check "$run" "$exe" $mode 2>&1 </dev/null)
  judge "heap_fault $mode (check $check)" "$want" $? "$out"
done <<'CASES'
1 fail process
1 fail crt
1 fail tail
1 fail child process
1 fail child crt
1 pass none
1 pass many-heaps
1 pass race
1 fail race-fault
CASES

# Reports as Wine and the sweeps write them: thread, heap (...000 or ...100), failed checks.
overwritten() { echo "$1:err:heap:validate_used_block heap 0000000000F20$2, block 0000000000FC6988: free block overwritten"; }
tail_filled() { echo "$1:err:heap:validate_used_block heap 0000000000F20$2, block 0000000000FC6988: invalid block tail"; }
free_in_progress() {
  echo "$1:warn:debugstr:OutputDebugStringA \"heapcheck: free in progress: heap 0000000000f20$2 of t.exe (process 9): $3 failed check(s) passed locked (t)\\n\""
}
while read -r want name; do
  case $name in
    forgiven) lines=$(overwritten 0100 000; overwritten 0100 000; free_in_progress 0100 000 2) ;;
    forgiven-tail) lines=$(tail_filled 0100 000; overwritten 0100 000; free_in_progress 0100 000 2) ;;
    tail-another-thread) lines=$(tail_filled 0200 000; free_in_progress 0100 000 1) ;;
    one-more-than-forgiven) lines=$(overwritten 0100 000; overwritten 0100 000; free_in_progress 0100 000 1) ;;
    another-thread) lines=$(overwritten 0200 000; free_in_progress 0100 000 1) ;;
    another-heap) lines=$(overwritten 0100 100; free_in_progress 0100 000 1) ;;
    another-kind) lines=$(echo "0100:err:heap:validate_free_block heap 0000000000F20000, block 0000000000FC6988: free block overwritten"
                          free_in_progress 0100 000 1) ;;
    forgiving-before) lines=$(free_in_progress 0100 000 1; overwritten 0100 000) ;;
  esac
  out=$(HEAP_FAULT_LINES="$lines"$'\n' VISTREL_HEAPCHECK=1 "$run" "$exe" echo 2>&1 </dev/null)
  judge "reports $name" "$want" $? "$out"
done <<'CASES'
pass forgiven
pass forgiven-tail
fail tail-another-thread
fail one-more-than-forgiven
fail another-thread
fail another-heap
fail another-kind
fail forgiving-before
CASES
exit $((fails > 0))
