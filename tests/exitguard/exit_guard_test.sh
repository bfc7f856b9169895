#!/usr/bin/env bash
# A Windows test program run through wine-run ends with a non-zero code when its tests failed
# or when it crashed at its exit, and with 0 only when its tests passed and it ended cleanly.
# A crash during the tests must be ended by the guard, with its line: Wine alone may also end
# it with a non-zero code. A thread crashing while the process exits races the exit: each case
# runs several times. A run still going after 120 s has hung.
#   exit_guard_test.sh WINE_RUN EXIT_CRASH_EXE
set -u
run=$1 exe=$2
fails=0
while read -r test crash want; do
  for round in 1 2 3 4 5; do
    out=$(EXIT_CRASH_TEST=$test EXIT_CRASH_AT_EXIT=$crash timeout -k 10 120 "$run" "$exe" 2>&1 </dev/null)
    rc=$?
    got=pass
    [ "$rc" -ne 0 ] && got=fail
    [ "$rc" = 124 ] && got=hung
    case $test in
      crash | refault)
        printf '%s\n' "$out" | grep -q 'exit guard: exception 0xc0000005 .* during the tests' ||
          got="$got without the guard's line" ;;
    esac
    if [ "$got" != "$want" ]; then
      echo "test $test, crash at exit $crash (round $round): exit code $rc, expected to $want; its output:"
      printf '%s\n' "$out" | tail -n 20
      fails=$((fails + 1))
      break
    fi
  done
  echo "test $test, crash at exit $crash: $got"
done <<'CASES'
pass none pass
fail none fail
fail thread fail
pass thread fail
fail main fail
pass main fail
crash none fail
refault none fail
CASES
[ "$fails" = 0 ]
