#!/usr/bin/env bash
# The bounds that tavo promises on memory, measured on the built program: the peak resident
# memory with either list or both a pipe and with the worst shapes of plain files found, and a
# right answer under an address-space limit (ulimit -v). Arguments: tavo, and genlists (by
# default in bench/ beside tavo). Prints one line per case with met or missed; the status says
# whether every case met its bound. LARGE=1 adds the cases of 10,000,000 names.
set -u
export LC_ALL=C
tavo=$(realpath "$1")
genlists=$(realpath "${2:-$(dirname "$tavo")/bench/genlists}")
peak_bound=240      # MiB of resident memory, in every case
limit_kib=300000    # the address-space limit of the ulimit cases
work=$(mktemp -d)
feeders=()
cleanup() {
  for f in "${feeders[@]}"; do kill "$f" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work" || exit 1
missed=0

# verdict NAME OK DETAIL
verdict() {
  if [ "$2" == yes ]; then echo "met     $1: $3"; else echo "MISSED  $1: $3"; missed=1; fi
}

# peak NAME: runs tavo (choice 1) in this folder and says its peak resident memory against the
# bound. The feeders of pipes are started before.
peak() {
  printf 1 > keys
  /usr/bin/time -f %M -o peak.kib "$tavo" < keys > /dev/null 2> err
  local status=$? kib
  kib=$(tail -n 1 peak.kib)
  verdict "$1" "$([ "$status" == 0 ] && [ $((kib / 1024)) -lt $peak_bound ] && echo yes)" \
    "status $status, peak $((kib / 1024)) MiB (bound $peak_bound)"
  for f in "${feeders[@]}"; do wait "$f" 2>/dev/null; done
  feeders=()
  rm -f dir.txt dir2.txt dir3.txt
}

# pipe NAME: NAME becomes a pipe fed by the rest of the arguments, a command.
pipe() {
  local name=$1
  shift
  mkfifo "$name"
  "$@" > "$name" 2> /dev/null &
  feeders+=($!)
}
yes_mb() { yes | head -c "$(($1 << 20))"; }

echo "# Memory bounds of $tavo"
echo "usable cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"

printf 'x\r\n' > dir.txt
pipe dir2.txt yes_mb 300
peak "dir.txt a name, dir2.txt a pipe of 300 MB"
pipe dir.txt printf 'x\r\n'
pipe dir2.txt yes_mb 300
peak "both lists pipes (a name, 300 MB)"
"$genlists" 5000000 lista1 lista2 > /dev/null
pipe dir.txt cat lista1
cp lista2 dir2.txt
peak "dir.txt a pipe of 5,000,000 names, dir2.txt a file of as many"
cp lista1 dir.txt
pipe dir2.txt cat lista2
peak "dir2.txt a pipe of 5,000,000 names, dir.txt a file of as many"
pipe dir.txt cat lista1
pipe dir2.txt cat lista2
peak "both lists pipes of 5,000,000 names"
if [ -n "${LARGE:-}" ]; then
  "$genlists" 10000000 grande1 grande2 > /dev/null
  cp grande1 dir.txt
  # One-letter names, 199 MB of them, against 10,000,000 names.
  yes q | head -c 132666666 | sed 's/$/\r/' > dir2.txt
  peak "10,000,000 names against 199 MB of one-letter names"
fi

# ulimit NAME LIST1 LIST2: choice 1 under the address-space limit, its answer against sort and
# comm on the same lists.
ulimit_case() {
  cp "$2" dir.txt
  cp "$3" dir2.txt
  printf 1 > keys
  (ulimit -v $limit_kib && exec "$tavo" < keys > /dev/null 2> err)
  local status=$?
  comm -23 <(tr -d '\r' < dir.txt | tr A-Z a-z | sort) <(tr -d '\r' < dir2.txt | tr A-Z a-z | sort) \
    > want
  local same=no
  [ "$status" == 0 ] && tr -d '\r' < dir3.txt | sort | cmp -s - want && same=yes
  verdict "$1" "$same" "status $status$([ -s err ] && echo ", $(cat err)"), answer $([ $same == yes ] && echo right || echo wrong)"
  rm -f dir.txt dir2.txt dir3.txt want
}
ulimit_case "ulimit -v $limit_kib, 5,000,000 x 5,000,000" lista1 lista2
if [ -n "${LARGE:-}" ]; then
  ulimit_case "ulimit -v $limit_kib, 10,000,000 x 10,000,000" grande1 grande2
fi
exit $missed
