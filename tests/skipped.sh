#!/usr/bin/env bash
# Why the tests that ctest skipped in its last run were skipped, which its own output leaves out:
# from its log, the message of each GTEST_SKIP() and each script's line "skipped: ...".
# Argument: the build folder. Prints nothing when no test was skipped.
log=$1/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $3; gtest = 0; why = "" }
  /: Skipped$/ { gtest = 1; next }
  gtest && /^\[  SKIPPED \] / { print "  " name ": " why; gtest = 0; next }
  gtest && NF { why = why (why == "" ? "" : " ") $0 }
  /^skipped: / { print "  " name ": " substr($0, 10) }
' "$log" | sort -u | sed '1i Why they were skipped:'
