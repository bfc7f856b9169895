#!/usr/bin/env bash
# The watchdog of the Windows test programs reports a hang with the stacks of the program's
# threads before the time CTest allows the program runs out: by the test's own limit
# (VISTREL_TEST_WATCHDOG) or by the program's budget (VISTREL_TEST_PROGRAM_BUDGET), whichever
# comes first. The outer time-out stands for CTest's: a run it ends was not reported.
#   watchdog_test.sh WINE_RUN WATCHDOG_HANG_EXE
set -u
run=$1 exe=$2
fails=0
# limit, budget, whether the second test hangs, what ends the program.
while read -r limit budget hang want; do
  out=$(VISTREL_TEST_TIME_SCALE=1 VISTREL_TEST_WATCHDOG=$limit VISTREL_TEST_PROGRAM_BUDGET=$budget \
        WATCHDOG_HANG=$([ "$hang" = yes ] && echo 1) timeout -k 10 120 "$run" "$exe" 2>&1 </dev/null)
  rc=$?
  out=${out//$'\r'/}  # Windows line ends
  case $want in
    pass) expect='\[  PASSED  \] 2 tests' ;;
    limit) expect="watchdog: Hang.Second still running after $limit s" ;;
    budget) expect="watchdog: Hang.Second still running when the program's $budget s were spent" ;;
  esac
  got=ok
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    got="ended by the time-out"
  elif ! printf '%s\n' "$out" | grep -q "$expect"; then
    got="no line '$expect'"
  elif [ "$want" = pass ]; then
    [ "$rc" = 0 ] || got="exit code $rc"
  else
    [ "$rc" != 0 ] || got="exit code 0"
    printf '%s\n' "$out" | grep -q '^thread [0-9]*:$' || got="no stacks"
    printf '%s\n' "$out" | grep -q 'watchdog: Hang.Second FAILED (did not end)' || got="no FAILED line"
  fi
  echo "limit $limit s, budget $budget s, hang $hang: $got"
  if [ "$got" != ok ]; then
    printf '%s\n' "$out" | tail -n 20
    fails=$((fails + 1))
  fi
done <<'CASES'
600 15 yes budget
3 600 yes limit
600 600 no pass
CASES
[ "$fails" = 0 ]
