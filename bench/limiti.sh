#!/usr/bin/env bash
# The bounds that tavo promises on memory, measured on the built program: the peak resident
# memory with either list or both a pipe and with the worst shapes of plain files found; a right
# answer under address-space limits (ulimit -v) and open-file limits (ulimit -n), or at the
# lowest of them the message that names the limit; and small test budgets (TAVO_MEMORIA_PROVA)
# that still give the right answer within a few times the default budget's time. Arguments:
# tavo, and genlists (by default in bench/ beside tavo). Prints one line per case with met or
# missed; the status says whether every case met its bound. LARGE=1 adds the cases of
# 10,000,000 names; RUNS (3) sets the timed runs of each budget.
set -u
export LC_ALL=C
tavo=$(realpath "$1")
genlists=$(realpath "${2:-$(dirname "$tavo")/bench/genlists}")
peak_bound=240      # MiB of resident memory, in every case
limit_kib=300000    # the highest address-space limit of the ulimit cases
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

# want LIST1 LIST2: the answer of sort and comm on the lists, sorted, into want.LIST1.
want() {
  [ -e "want.$1" ] || comm -23 <(tr -d '\r' < "$1" | tr A-Z a-z | sort) \
    <(tr -d '\r' < "$2" | tr A-Z a-z | sort) > "want.$1"
}

# limited NAME LIST1 LIST2 LIMIT MESSAGE [VAR=VALUE...]: choice 1 under the ulimit arguments
# LIMIT (and the environment given), its answer against sort and comm on the same lists; a
# failure that says MESSAGE (when not empty) meets the bound too. Sets elapsed (seconds).
limited() {
  local name=$1 one=$2 two=$3 limit=$4 message=$5
  shift 5
  ln -sf "$one" dir.txt
  ln -sf "$two" dir2.txt
  want "$one" "$two"
  printf 1 > keys
  local t0=$EPOCHREALTIME
  (ulimit $limit && exec env "$@" "$tavo" < keys > /dev/null 2> err)
  local status=$?
  elapsed=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.2f", b - a }')
  local same=no answer=wrong
  [ "$status" == 0 ] && tr -d '\r' < dir3.txt | sort | cmp -s - "want.$one" && same=yes answer=right
  [ "$status" == 1 ] && [ -n "$message" ] && [ "$(cat err)" == "tavo: $message" ] &&
    same=yes answer="the limit named"
  verdict "$name" "$same" "status $status$([ -s err ] && echo ", $(cat err)"), $answer, ${elapsed} s"
  rm -f dir.txt dir2.txt dir3.txt
}
"$genlists" 1000000 medio1 medio2 > /dev/null
# Address space: the budget is what the limit leaves beside the threads' stacks and the rest.
for kib in 60000 100000 150000 180000 $limit_kib; do
  limited "ulimit -v $kib, 1,000,000 x 1,000,000" medio1 medio2 "-v $kib" ""
  limited "ulimit -v $kib, 5,000,000 x 5,000,000" lista1 lista2 "-v $kib" ""
done
# Descriptors: the sort's files and, in 2 MB, those of the missing numbers of the walk's ranges.
for n in 16 32 64; do
  limited "ulimit -n $n, 5,000,000 x 5,000,000" lista1 lista2 "-n $n" ""
  limited "ulimit -n $n, 5,000,000 x 5,000,000 in 2 MB" lista1 lista2 "-n $n" "" \
    TAVO_MEMORIA_PROVA=2000000
done
limited "ulimit -n 9, 5,000,000 x 5,000,000 in 2 MB" lista1 lista2 "-n 9" \
  "Troppi file aperti per il confronto!" TAVO_MEMORIA_PROVA=2000000
if [ -n "${LARGE:-}" ]; then
  limited "ulimit -v $limit_kib, 10,000,000 x 10,000,000" grande1 grande2 "-v $limit_kib" ""
fi

# Small budgets: the right answer, and the time per name within 3 times the default budget's
# (medians of RUNS runs each, taken in turn).
runs=${RUNS:-3}
declare -A times
for ((run = 0; run < runs; run++)); do
  for budget in default 2000000 4000000 6000000; do
    env=()
    [ "$budget" != default ] && env=(TAVO_MEMORIA_PROVA=$budget)
    limited "budget $budget, 5,000,000 x 5,000,000, run $((run + 1))" lista1 lista2 "-c 0" "" \
      "${env[@]}"
    times[$budget]+="$elapsed "
  done
done
median() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
base=$(median "${times[default]}")
for budget in 2000000 4000000 6000000; do
  t=$(median "${times[$budget]}")
  ratio=$(awk -v a="$t" -v b="$base" 'BEGIN { printf "%.2f", a / b }')
  verdict "budget $budget, 5,000,000 x 5,000,000: time per name" \
    "$(awk -v r="$ratio" 'BEGIN { print (r <= 3 ? "yes" : "no") }')" \
    "$t s against $base s in the default budget, $ratio times (bound 3)"
done
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $missed
