#!/usr/bin/env bash
# A result is whole or none, end to end on the built tavo in scripted mode: a pass ended by a
# signal, or by a list that changes, once it has written some of its answers, leaves
# "dir3.txt" and "tavo.log" empty. Argument: tavo. TAVO_WRAP goes before every run of tavo.
set -u
export LC_ALL=C.UTF-8  # the messages on standard error in UTF-8
tavo_bin=$(realpath "$1")
read -r -a wrap <<< "${TAVO_WRAP:-}"
root=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$root"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# Many names against a few, the first list in small blocks: "dir3.txt" and "tavo.log" grow
# block by block for some seconds.
many_against_few() {
  seq -f 'NOME%g.TXT' 1 400000 | sed 's/$/\r/' > dir.txt
  seq -f 'nome%g.txt' 1 7 400000 | head -40 | sed 's/$/\r/' > dir2.txt
}
# A few names against a second list too large to hold, which is read again for every name.
few_against_many() {
  seq -f 'NOME%g.TXT' 1 400 | sed 's/$/\r/' > dir.txt
  seq -f 'nome%g.txt' 1 2 400000 | sed 's/$/\r/' > dir2.txt
}

# grown FILE...: waits (10 s at most) until every FILE holds some bytes.
grown() {
  local f
  for _ in $(seq 200); do
    for f in "$@"; do [ -s "$f" ] || continue 2; done
    return 0
  done
  return 1
}
# wait_until_size FILE BYTES: waits (10 s at most) until FILE holds more than BYTES.
wait_until_size() {
  for _ in $(seq 200); do [ "$(stat -c %s "$1")" -gt "$2" ] && return 0; sleep 0.05; done
  return 1
}
wait_grown() {
  for _ in $(seq 200); do grown "$@" && return 0; sleep 0.05; done
  return 1
}

# name | setup | files that must hold answers first | the change, with $pid the tavo | status |
# standard error
cases=(
  "SIGTERM|many_against_few|dir3.txt tavo.log|kill -TERM \$pid|143|"
  "SIGHUP|many_against_few|dir3.txt tavo.log|kill -HUP \$pid|129|"
  "SIGUSR1|many_against_few|dir3.txt tavo.log|kill -USR1 \$pid|138|"
  "dir2.txt grown while read again|few_against_many|tavo.log|printf 'x\\r\\n' >> dir2.txt|1|tavo: Il file dir2.txt è cambiato durante il confronto!"
  "dir2.txt replaced while read again|few_against_many|tavo.log|printf 'x\\r\\n' > new; mv new dir2.txt|1|tavo: Il file dir2.txt è cambiato durante il confronto!"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name setup files change status message <<< "$row"
  d=$(mktemp -d "$root/t.XXXX")
  cd "$d" || exit 1
  "$setup"
  TAVO_MEMORIA_PROVA=3000000 "${wrap[@]}" "$tavo_bin" < <(printf 2x) > out 2> err &
  pid=$!
  # shellcheck disable=SC2086
  if wait_grown $files; then
    eval "$change"
    wait "$pid" 2>/dev/null
    check "$name: status" "$status" "$?"
    check "$name: message" "$message" "$(cat err)"
    check "$name: dir3.txt empty" 0 "$(stat -c %s dir3.txt)"
    check "$name: tavo.log empty" 0 "$(stat -c %s tavo.log)"
  else
    kill "$pid" 2>/dev/null
    wait "$pid"
    check "$name: answers written before the change" "$files" "none"
  fi
  cd "$root" || exit 1
done
# A signal while the log's own thread is in the middle of its writes, each made slow by
# strace, as on a slow disk: the log is emptied all the same, none of those writes lands after.
if ! command -v strace > /dev/null || ! strace -o /dev/null true 2> /dev/null; then
  echo "skipped: slow writes, strace cannot trace here"
elif [ ${#wrap[@]} -eq 0 ]; then
  for i in 1 2 3; do
    d=$(mktemp -d "$root/t.XXXX")
    cd "$d" || exit 1
    few_against_many
    TAVO_MEMORIA_PROVA=3000000 strace -f -o /dev/null -e trace=write \
      -e inject=write:delay_exit=3000 "$tavo_bin" < <(printf 2x) > out 2> err &
    tracer=$!
    # Once the log's thread writes block after block.
    if wait_grown tavo.log && wait_until_size tavo.log 20000000; then
      kill -TERM "$(pgrep -P "$tracer")"
      wait "$tracer" 2> /dev/null
      check "SIGTERM during slow writes of the log, run $i: tavo.log empty" 0 "$(stat -c %s tavo.log)"
      check "SIGTERM during slow writes of the log, run $i: dir3.txt empty" 0 "$(stat -c %s dir3.txt)"
    else
      kill "$tracer" 2> /dev/null
      wait "$tracer" 2> /dev/null
      check "SIGTERM during slow writes of the log, run $i: some log first" grown none
    fi
    cd "$root" || exit 1
  done
fi
summary
