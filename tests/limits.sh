#!/usr/bin/env bash
# The process's own limits and small memory budgets, end to end on the built tavo in scripted
# mode. Under an address-space limit (ulimit -v) or an open-file limit (ulimit -n) the result is
# the one tavo gives without them, or the message that names the limit; under small test
# budgets (TAVO_MEMORIA_PROVA) choice 1 sorts through temporary files and ends, where it once
# read the second list again for every name. Arguments: tavo, genlists, and the reference (by
# default beside tavo). TAVO_WRAP (a valgrind command, say) leaves out the limits, which would
# count the wrapper's own.
#
#   limits.sh TAVO GENLISTS [RIFERIMENTO]
set -u
export LC_ALL=C
tavo=$(realpath "$1")
genlists=$(realpath "$2")
riferimento=$(realpath "${3:-$(dirname "$tavo")/riferimento}")
root=$(mktemp -d)
feeders=()
cleanup() {
  for f in "${feeders[@]}"; do kill "$f" 2> /dev/null; done
  rm -rf "$root"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
# AddressSanitizer maps far more than any address-space limit, and its checks of a failure
# need descriptors of their own.
sanitized=no
grep -q __asan_init "$tavo" && sanitized=yes
wrapped=no
[ -n "${TAVO_WRAP:-}" ] && wrapped=yes

# Generated names (none begins another, so found means equal): 100,000 and 1,000,000 in each
# list, and the answers with no limit, which sort and comm give too.
lists() {
  mkdir -p "$root/$1"
  (cd "$root/$1" && "$genlists" "$1" dir.txt dir2.txt 1 > /dev/null && printf 1 | "$tavo" \
    > /dev/null 2>&1 && mv dir3.txt want.txt)
  check "$1 names, no limit: as sort and comm" "" "$(cd "$root/$1" &&
    comm -23 <(tr -d '\r' < dir.txt | tr A-Z a-z | sort) <(tr -d '\r' < dir2.txt | tr A-Z a-z |
      sort) | cmp - <(tr -d '\r' < want.txt | sort) 2>&1)"
}
lists 100000
lists 1000000

# only_std: closes every descriptor of this shell past the standard three, so that a limit on
# them leaves tavo the same number wherever the script runs.
only_std() {
  local fd
  for fd in $(ls "/proc/$BASHPID/fd"); do
    [ "$fd" -gt 2 ] && eval "exec $fd>&-" 2> /dev/null
  done
}

# run NAMES SHAPE LIMIT [VAR=VALUE...]: choice 1 on the lists of NAMES names in a folder of its
# own, under the ulimit arguments LIMIT, with a deadline that only a pass reading the second
# list again for every name misses; the lists are files, or (SHAPE) dir.txt or dir2.txt a pipe.
# Sets status and err, and result: same, or where dir3.txt differs from the answer.
run() {
  local names=$1 shape=$2 limit=$3 d
  shift 3
  d=$(mktemp -d "$root/case.XXXX")
  cd "$d" || exit 1
  ln -s "../$names/dir.txt" dir.txt
  ln -s "../$names/dir2.txt" dir2.txt
  if [ "$shape" != files ]; then
    rm "$shape" && mkfifo "$shape"
    cat "../$names/$shape" > "$shape" &
    feeders+=($!)
  fi
  printf 1 > keys
  (only_std && ulimit $limit && exec env "$@" timeout 120 "$tavo") < keys > out 2> err
  status=$?
  for f in "${feeders[@]}"; do kill "$f" 2> /dev/null; done
  feeders=()
  err=$(cat err)
  result=same
  cmp -s dir3.txt "../$names/want.txt" || result="differs: $(cmp dir3.txt "../$names/want.txt" 2>&1)"
  cd "$root" || exit 1
  rm -rf "$d"
}
# expect NAME MESSAGE: the run gave the answer, or (MESSAGE not empty) ended on MESSAGE.
expect() {
  if [ -n "$2" ] && [ "$status" != 0 ]; then
    check "$1: status" 1 "$status"
    check "$1: stderr" "tavo: $2" "$err"
  else
    check "$1: status" 0 "$status"
    check "$1: stderr" "" "$err"
    check "$1: dir3.txt" same "$result"
  fi
}

# The address space: the budget is what the limit leaves, the threads' stacks and the rest set
# apart. The lowest limits leave 100,000 names a budget of a few MB, as the highest leave
# 5,000,000 (bench/limiti.sh), so that the lists are sorted through temporary files.
if [ "$sanitized" == no ] && [ "$wrapped" == no ]; then
  for kib in 20000 30000 40000 60000 100000 150000 200000 300000; do
    # The lowest leaves little more than the process itself maps.
    limit=""
    [ "$kib" == 20000 ] && limit="Memoria insufficiente per il confronto!"
    for names in 100000 1000000; do
      run "$names" files "-v $kib"
      expect "ulimit -v $kib, $names names" "$limit"
    done
    for shape in dir.txt dir2.txt; do
      run 100000 "$shape" "-v $kib"
      expect "ulimit -v $kib, 100000 names, $shape a pipe" "$limit"
    done
  done
fi

# Descriptors: the lists and outputs take four, the temporary files of the sort two, and the
# missing numbers one for each range of the walk that outgrows memory (1,000,000 names in
# 900 kB: too many for one bit each). Below about a dozen the message names the limit; from 16
# on, the answer.
if [ "$wrapped" == no ]; then
  for n in 8 10 12 16 24 64; do
    [ "$sanitized" == yes ] && [ "$n" -lt 16 ] && continue
    limit=""
    [ "$n" -lt 16 ] && limit="Troppi file aperti per il confronto!"
    run 100000 files "-n $n"
    expect "ulimit -n $n, held" "$limit"
    run 100000 files "-n $n" TAVO_MEMORIA_PROVA=2000000
    expect "ulimit -n $n, sorted outside" "$limit"
    run 100000 dir.txt "-n $n" TAVO_MEMORIA_PROVA=2000000
    expect "ulimit -n $n, sorted outside, dir.txt a pipe" "$limit"
    run 1000000 files "-n $n" TAVO_MEMORIA_PROVA=900000
    expect "ulimit -n $n, sorted outside, missing numbers in files" "$limit"
  done
  # Choice 2 opens tavo.log too: at 8 descriptors every file has one. (Under the sanitizers,
  # whose checks of a failure open files of their own, from 12 on.)
  mkdir "$root/log" && cd "$root/log" || exit 1
  seq -f 'Nome_%g.TXT' 1 7 3000 | sed 's/$/\r/' > dir.txt
  seq -f 'nome_%g.txt' 1 3 6000 | sed 's/$/\r/' > dir2.txt
  "$riferimento" 2 dir.txt dir2.txt want3.txt want.log > /dev/null
  for n in 5 6 7 8 12; do
    [ "$sanitized" == yes ] && [ "$n" -lt 12 ] && continue
    printf 2 > keys
    (only_std && ulimit -n $n && exec "$tavo") < keys > out 2> err
    status=$?
    name="ulimit -n $n, choice 2"
    if [ "$n" -lt 8 ]; then
      check "$name: status" 1 "$status"
      check "$name: stderr" "tavo: Troppi file aperti per il confronto!" "$(cat err)"
    else
      check "$name: status" 0 "$status"
      check "$name: tavo.log" "" "$(cmp tavo.log want.log 2>&1)"
    fi
  done
  cd "$root" || exit 1
fi

# Small budgets: choice 1 sorts through temporary files in what the fixed parts leave, the
# same answer, and ends (a pass that read the second list again for every name took minutes).
for budget in 2000000 4000000 5500000 6000000; do
  run 100000 files "-c 0" TAVO_MEMORIA_PROVA=$budget
  expect "budget $budget" ""
  run 100000 dir2.txt "-c 0" TAVO_MEMORIA_PROVA=$budget
  expect "budget $budget, dir2.txt a pipe" ""
done
run 1000000 files "-c 0" TAVO_MEMORIA_PROVA=2000000
expect "budget 2000000, 1000000 names" ""

summary
