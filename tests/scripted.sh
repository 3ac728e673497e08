#!/usr/bin/env bash
# End-to-end tests of the built tavo in scripted mode: keys from standard input.
set -u
tavo=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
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

# fresh: a new scratch folder with the two lists, entered.
fresh() {
  d=$(mktemp -d "$root/t.XXXX")
  cd "$d" || exit 1
  printf 'A.TXT\r\nB.TXT\r\n' > dir.txt
  printf 'a.txt\r\nc.txt\r\n' > dir2.txt
}

# run KEYS [ARGS...]: runs tavo with KEYS on standard input; sets rc, out, err.
run() {
  local keys=$1
  shift
  printf '%b' "$keys" > keys
  "$tavo" "$@" < keys > out 2> err
  rc=$?
  out=$(cat out)
  err=$(cat err)
}

fresh
printf 'earlier' > dir3.txt
printf 'old log' > tavo.log
run '\033'
check "ESC: status" 1 "$rc"
check "ESC: dir3.txt emptied" "" "$(cat dir3.txt)"
check "ESC: tavo.log untouched" "old log" "$(cat tavo.log)"
check "ESC: nothing on stdout" "" "$out"
check "ESC: nothing on stderr" "" "$err"

fresh
"$tavo" < /dev/null > out 2> err
check "empty input reads as ESC" 1 "$?"

fresh
run '1' ignored arguments
check "1: status" 0 "$rc"
check "1: no log" "no" "$([ -e tavo.log ] && echo yes || echo no)"
check "1: nothing on stdout" "" "$out"
check "1: nothing on stderr" "" "$err"

fresh
run '?x\0\x3b2'
check "help, other keys, F1, then 2: status" 0 "$rc"
check "2: log created" "yes" "$([ -f tavo.log ] && echo yes || echo no)"

fresh
mkdir tavo.log
run '2'
check "log cannot be created: status" 1 "$rc"
check "log cannot be created: message" "Impossibile creare il file tavo.log!" "$err"

fresh
rm dir3.txt 2>/dev/null
mkdir dir3.txt
run '1'
check "result cannot be created: status" 1 "$rc"
check "result cannot be created: message" "Impossibile creare il file dir3.txt!" "$err"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
