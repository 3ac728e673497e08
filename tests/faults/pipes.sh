# Faults: a group of tests/faults.sh, which sources it after its helpers.
# "dir.txt" changed between its first read and the second, while tavo waits for the rest of a
# piped "dir2.txt" past the memory for holding it: the error screen, status 1, never a result.
# The pipe's writer holds it open until "dir.txt" was read to its end, so the timing is fixed:
# its first block is read at once, its end only once the second list is past the memory.
# pos_of FILE PID: how far the process has read the file it has open under that name, or "".
pos_of() {
  local fd
  for fd in /proc/"$2"/fd/*; do
    if [ "$(readlink "$fd")" == "$PWD/$1" ]; then
      awk '/^pos:/ { print $2 }' "/proc/$2/fdinfo/${fd##*/}"
      return
    fi
  done
}
# fed PID: the feeder has written all its lines into the pipe, and waits for "go".
fed() { [ "$(ps --ppid "$1" -o comm=)" == cat ]; }
# asleep PID: every thread of the process waits, twice in a row: it has taken all it was given.
asleep() {
  local _
  for _ in 1 2; do
    sed 's/.*) //' /proc/"$1"/task/*/stat 2>/dev/null | cut -d ' ' -f 1 | grep -qv '^S$' &&
      return 1
    sleep 0.01
  done
  return 0
}
changes=("rewritten|printf 'absent\r\npresent\r\n' > dir.txt"
  "appended to|seq -f 'nome_%g' 1 200 | sed 's/\$/\r/' >> dir.txt"
  "cut|printf 'p\r\n' > dir.txt")
for change in "${changes[@]}"; do
  IFS='|' read -r how command <<< "$change"
  name="dir.txt $how during the pass"
  fresh
  printf 'present\r\nabsent\r\n' > dir.txt
  rm dir2.txt && mkfifo dir2.txt
  mkfifo go
  { seq -f 'riempitivo_%g.txt' 1 700000 && printf 'PRESENT\r\n' && cat go; } > dir2.txt &
  feeder=$!
  printf 1 > keys
  # Not through the function tavo, whose subshell would be the process that pos_of looks at.
  TAVO_MEMORIA_PROVA=12000000 "${wrap[@]}" "$tavo_bin" < keys > out 2> err &
  pid=$!
  read_whole=no
  for _ in $(seq 500); do
    if [ "$(pos_of dir.txt "$pid")" == "$(stat -c %s dir.txt)" ] && fed "$feeder" &&
      asleep "$pid"; then
      read_whole=yes
      break
    fi
    sleep 0.02
  done
  check "$name: dir.txt read to its end before the change" yes "$read_whole"
  sleep 0.02  # past the coarsest clock tick of a file system's times
  eval "$command"
  : > go
  wait "$pid"
  check "$name: status" 1 "$?"
  check "$name: stderr" "tavo: Il file dir.txt e cambiato durante il confronto!" \
    "$(cat err)"
  wait "$feeder"
  feeder=""
done

# Choice 2 with a piped "dir2.txt" past the memory for holding it: read once, copied as it is
# read, and the log is the one that the same list as a file gives.
fresh
seq -f 'Nome_%g.TXT' 1 7 3000 | sed 's/$/\r/' > dir.txt
seq -f 'nome_%g.txt' 1 3 60000 | sed 's/$/\r/' > dir2.txt
want 2
mv dir2.txt lista2 && mkfifo dir2.txt
cat lista2 > dir2.txt &
feeder=$!
printf 2 > keys
TAVO_MEMORIA_PROVA=200000 tavo < keys > out 2> err
check "choice 2, piped dir2.txt past the budget: status" 0 "$?"
check "choice 2, piped dir2.txt past the budget: dir3.txt" "" "$(equal dir3.txt)"
check "choice 2, piped dir2.txt past the budget: tavo.log" "" "$(equal tavo.log)"
wait "$feeder"
feeder=""
