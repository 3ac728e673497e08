# Pass and fail counting shared by the end-to-end test scripts; source it.
passed=0 failed=0

# check NAME EXPECTED ACTUAL
check() {
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

# summary: the closing line; the status says whether everything passed.
summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
