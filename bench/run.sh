#!/usr/bin/env bash
# Benchmarks of tavo (not tests): choice '1' against a sort | comm pipeline that gives the same
# answer, and choice '2' (the step log) against dd writing as many bytes.
#
#   bash bench/run.sh [TAVO [GENLISTS]]     (make bench: bash bench/run.sh build/tavo)
#
# TAVO defaults to build/tavo, GENLISTS to bench/genlists beside TAVO. Settings from the
# environment: SIZES (names per list, "10000 100000 1000000"), PATH_SIZES (paths per list of
# the path lists, "1000000"), RUNS (timed runs of each side, 5), LOG_N (names per list for the
# log, 3000), TIMEOUT (seconds a first run of tavo may take before the case is skipped, 300),
# SEED (1), TMPDIR (where the scratch folder goes), LARGE (when set: also 5M and 10M names,
# 3M and 5M paths, 10 x 5M, 5M x 10, 6M x 2.4M and a 20 x 3M log). Rows marked "2 cores" run
# both sides under taskset on the first two usable processors.
# The report goes to standard output as Markdown; progress goes to standard error.
set -euo pipefail

tavo=$(realpath -m "${1:-build/tavo}")
genlists=$(realpath -m "${2:-$(dirname "$tavo")/bench/genlists}")
large=${LARGE:-}
sizes=${SIZES:-10000 100000 1000000${large:+ 5000000 10000000}}
path_sizes=${PATH_SIZES:-1000000${large:+ 3000000 5000000}}
runs=${RUNS:-5}
log_n=${LOG_N:-3000}
limit=${TIMEOUT:-300}
seed=${SEED:-1}

for program in "$tavo" "$genlists"; do
  if [ ! -x "$program" ]; then
    echo "bench: $program is not built (make build)" >&2
    exit 1
  fi
done
if [ ! -x /usr/bin/time ]; then
  echo "bench: /usr/bin/time is missing (apt-get install time)" >&2
  exit 1
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tavo-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
printf 1 > "$scratch/key1"
printf 2 > "$scratch/key2"

say() { echo "bench: $*" >&2; }

# The processors this script may use, the mask it goes back to after a case on two, and the
# first two of them, which those cases run on (not 0 and 1 when the mask leaves those out).
cores=$(nproc)
mask=$(taskset -pc $$ | sed 's/.*: //')
two=$(echo "$mask" | tr ',' '\n' | awk -F- '{ for (c = $1; c <= ($2 == "" ? $1 : $2); c++)
  if (k++ < 2) printf "%s%s", (k > 1 ? "," : ""), c } END { print "" }')

# timed CMD...: runs CMD and sets elapsed to its wall time in microseconds; CMD's status.
elapsed=0
timed() {
  local t0=${EPOCHREALTIME/[.,]/}
  local rc=0
  "$@" || rc=$?
  local t1=${EPOCHREALTIME/[.,]/}
  elapsed=$((10#$t1 - 10#$t0))
  return $rc
}

# median VALUES...: the median, the mean of the middle two for an even count.
median() {
  printf '%s\n' "$@" | sort -n |
    awk '{ v[NR] = $1 }
      END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# seconds MICROSECONDS
seconds() { awk -v us="$1" 'BEGIN { printf "%.3f", us / 1e6 }'; }

# ratio A B: A / B to two decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# row CELLS...: one row of a Markdown table.
row() {
  local line="|" cell
  for cell in "$@"; do line+=" $cell |"; done
  echo "$line"
}

# verdict VALUE lt|le|ge LIMIT: "met" or "missed".
verdict() {
  awk -v v="$1" -v op="$2" -v l="$3" \
    'BEGIN { ok = op == "lt" ? v < l : op == "le" ? v <= l : v >= l; print ok ? "met" : "missed" }'
}

# grouped NUMBER: 1000000 as 1,000,000.
grouped() { echo "$1" | sed ':a; s/\B[0-9]\{3\}\>/,&/; ta'; }

tavo1() { "$tavo" < "$scratch/key1" > /dev/null; }
# budget: the test budget of tavo (TAVO_MEMORIA_PROVA) for choice '2', empty for its own.
budget=
tavo2() { env ${budget:+TAVO_MEMORIA_PROVA=$budget} "$tavo" < "$scratch/key2" > /dev/null; }

# The answer of choice '1' by sorting both lists: the names of the first list that the second
# lacks, lowercased. It tests equality where tavo tests "begins with", which the generated
# names make the same thing. tr A-Z a-z on purpose: tavo lowercases those letters only.
# shellcheck disable=SC2018,SC2019
baseline() {
  LC_ALL=C comm -23 <(tr -d '\r' < dir.txt | tr A-Z a-z | LC_ALL=C sort) \
    <(tr -d '\r' < dir2.txt | tr A-Z a-z | LC_ALL=C sort) > base.txt
}

# peak_kib CMD...: runs CMD under the time limit and prints its peak resident memory in KiB;
# the status of CMD, 124 when it ran out of time.
peak_kib() {
  local rc=0
  /usr/bin/time -f %M -o "$scratch/rss" timeout "$limit" "$@" || rc=$?
  tail -n 1 "$scratch/rss"
  return $rc
}

# The machine.
build_dir=$(dirname "$tavo")
build_type=unknown compiler=unknown
if [ -f "$build_dir/CMakeCache.txt" ]; then
  build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
  [ -n "$cxx" ] && compiler=$("$cxx" --version | head -n 1)
fi
cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)

echo "## Benchmarks"
echo
echo "- machine: $(nproc --all) cores, $cores usable here, ${cpu:-unknown CPU}, $memory"
echo "- kernel: $(uname -srm)"
echo "- tavo: build type ${build_type:-none}, $compiler"
echo "- baseline: $(sort --version | head -n 1), $(dd --version | head -n 1 | sed 's/ (.*)//')"
echo "- scratch: $(df --output=fstype "$scratch" | tail -n 1) file system;" \
  "$runs timed runs of each side, medians"
echo "- lists: genlists N dir.txt dir2.txt $seed (6 to 60 characters, mixed case, CR LF; the"
echo "  second a shuffled copy with 10% removed, 10% added, 5% changed in case); the path cases"
echo "  genlists --paths (or --paths-root) N dir.txt dir2.txt $seed (paths of a tree in its"
echo "  listing's order, 20 to 98 bytes; the second list shuffled, 1% removed, 0.5% added, 5%"
echo "  upper-cased; --paths-root: all below one root of 24 bytes)"
echo
echo "### Choice '1': tavo against sort | comm"
echo
printf '%s\n' "Baseline: \`LC_ALL=C comm -23 <(tr -d '\r' < dir.txt | tr A-Z a-z | LC_ALL=C sort)" \
  "<(tr -d '\r' < dir2.txt | tr A-Z a-z | LC_ALL=C sort)\`. Lists of the generator unless the"
echo "case says otherwise; a list shorter than the other is the start of a generated list of the"
echo "larger size. Goal on memory: peak resident memory of tavo < 256 MiB (128 MiB where the"
echo "case says so). A case on 2 cores runs both sides under \`taskset -c $two\`."
echo
row case "tavo s" "baseline s" tavo/baseline goal "tavo peak MiB" "dir3.txt lines" \
  "baseline lines" "differing lines"
row --- ---: ---: ---: --- ---: ---: ---: ---:

# lists N1 N2 SHAPE: dir.txt and dir2.txt in the current folder. Generated lists are kept in
# the scratch folder for the next case of the same size; the path lists are used whole.
lists() {
  local n1=$1 n2=$2 shape=$3 n kind=plain gen
  case "$shape" in
    nul)
      perl -e "print \"a\\0\\0\\n\" x $n1" > dir.txt
      perl -e "print \"a\\n\" x $n2" > dir2.txt
      return ;;
    paths | paths-root) kind=$shape ;;
  esac
  n=$((n1 > n2 ? n1 : n2))
  gen="$scratch/gen-$kind-$n"
  if [ ! -d "$gen" ]; then
    # One size at a time (the 10M lists take 0.7 GB), but every kind of it: a case below a
    # common root is timed against the plain paths of its size.
    for old in "$scratch"/gen-*; do
      [ -d "$old" ] && [ "${old##*-}" != "$n" ] && rm -rf "$old"
    done
    mkdir "$gen"
    say "generating two lists of $(grouped "$n") ${kind/plain/names}"
    local option=()
    [ "$kind" = plain ] || option=("--$kind")
    (cd "$gen" && "$genlists" "${option[@]}" "$n" dir.txt dir2.txt "$seed" > /dev/null)
  fi
  if [ "$n1" -eq "$n" ]; then ln "$gen/dir.txt" dir.txt
  else head -n "$n1" "$gen/dir.txt" > dir.txt; fi
  if [ "$shape" = empties ]; then
    # Three empty lines after each name of the second list.
    awk '{ print; print "\r"; print "\r"; print "\r" }' "$gen/dir2.txt" > dir2.txt
  elif [ "$n2" -eq "$n" ]; then ln "$gen/dir2.txt" dir2.txt
  else head -n "$n2" "$gen/dir2.txt" > dir2.txt; fi
}

# The cases: label|names of dir.txt|names of dir2.txt|shape|goal on tavo/baseline (- for
# none)|processors (all, or 2: both sides on the first two)|goal on peak MiB.
cases=()
for n in $sizes; do
  goal=1.0 goal2=- mib_goal=256
  [ "$n" -ge 1000000 ] && goal=0.25 goal2=0.35
  [ "$n" -ge 5000000 ] && goal=0.35 goal2=0.5 mib_goal=128
  [ "$n" -ge 10000000 ] && goal2=- mib_goal=256
  cases+=("$(grouped "$n") x $(grouped "$n")|$n|$n|gen|$goal|all|$mib_goal")
  if [ "$goal2" != - ] && [ "$cores" -ge 2 ]; then
    cases+=("$(grouped "$n") x $(grouped "$n"), 2 cores|$n|$n|gen|$goal2|2|$mib_goal")
  fi
done
cases+=("100,000 x 100,000, a\\0\\0 against a|100000|100000|nul|1.0|all|256")
cases+=("1,000,000 x 1,000,000, 3 empty lines after each name of dir2.txt|1000000|1000000|empties|-|all|256")
cases+=("2,400,000 x 2,400,000|2400000|2400000|gen|-|all|256")
cases+=("2,500,000 x 2,500,000|2500000|2500000|gen|-|all|256")
# The path lists, plain and below a common root; each case of the root is also timed against
# the plain paths of its size (the table after the first).
for n in $path_sizes; do
  goal=1.0 goal2=-
  [ "$n" -ge 1000000 ] && goal=0.22 goal2=0.35
  for shape in paths paths-root; do
    label="$(grouped "$n") x $(grouped "$n") paths"
    [ "$shape" = paths-root ] && label+=", common root"
    cases+=("$label|$n|$n|$shape|$goal|all|256")
    if [ "$cores" -ge 2 ]; then cases+=("$label, 2 cores|$n|$n|$shape|$goal2|2|256"); fi
  done
done
if [ -n "$large" ]; then
  cases+=("10 x 5,000,000|10|5000000|gen|0.5|all|256")
  cases+=("5,000,000 x 10|5000000|10|gen|0.5|all|256")
  cases+=("6,000,000 x 2,400,000|6000000|2400000|gen|-|all|256")
fi

# Seconds per name of the N x N cases on all processors, for the step from 1M to 10M.
declare -A per_name=()
# The rows of the table of paths below a common root against plain paths.
root_rows=()

goals=()
for c in "${cases[@]}"; do
  IFS='|' read -r label n1 n2 shape goal on mib_goal <<< "$c"
  # Everything the case starts inherits this shell's processors.
  if [ "$on" = 2 ]; then taskset -pc "$two" $$ > /dev/null; else taskset -pc "$mask" $$ > /dev/null; fi
  work="$scratch/case"
  rm -rf "$work"
  mkdir "$work"
  cd "$work"
  lists "$n1" "$n2" "$shape"

  # A first run of each side fills the page cache; tavo's also gives its peak memory.
  say "$label: first run"
  rc=0
  kib=$(peak_kib "$tavo" < "$scratch/key1") || rc=$?
  if [ "$rc" -ne 0 ]; then
    if [ "$rc" -eq 124 ]; then why="over ${limit} s"; else why="exit status $rc"; fi
    row "$label" "$why" "" "" "" "" "" "" ""
    goals+=("$label: not measured, tavo $why")
    cd "$scratch"
    continue
  fi
  baseline
  # Paths below a common root: tavo on the plain paths of the same size too, in the same turns.
  pair=
  if [ "$shape" = paths-root ]; then
    pair="$scratch/pair"
    rm -rf "$pair"
    mkdir "$pair"
    cd "$pair"
    lists "$n1" "$n2" paths
    tavo1 || { echo "bench: tavo failed" >&2; exit 1; }
    cd "$work"
  fi

  tavo_times=() base_times=() pair_times=()
  for ((r = 1; r <= runs; r++)); do
    say "$label: run $r of $runs"
    rm -f dir3.txt base.txt
    timed tavo1 || { echo "bench: tavo failed" >&2; exit 1; }
    tavo_times+=("$elapsed")
    timed baseline || { echo "bench: the baseline failed" >&2; exit 1; }
    base_times+=("$elapsed")
    if [ -n "$pair" ]; then
      cd "$pair"
      rm -f dir3.txt
      timed tavo1 || { echo "bench: tavo failed" >&2; exit 1; }
      pair_times+=("$elapsed")
      cd "$work"
    fi
  done
  tavo_us=$(median "${tavo_times[@]}")
  base_us=$(median "${base_times[@]}")

  # Same answer? tavo writes CR LF in the order of the first list; the baseline LF, sorted.
  tavo_lines=$(grouped "$(wc -l < dir3.txt)")
  base_lines=$(grouped "$(wc -l < base.txt)")
  differing=$(LC_ALL=C comm -3 <(tr -d '\r' < dir3.txt | LC_ALL=C sort) base.txt | wc -l)

  r=$(ratio "$tavo_us" "$base_us")
  mib=$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')
  if [ "$goal" = - ]; then
    met="-"
  else
    met="<= $goal $(verdict "$r" le "$goal")"
    goals+=("$label: tavo/baseline $r, goal <= $goal: $(verdict "$r" le "$goal")")
  fi
  [ "$differing" -eq 0 ] || met="$met, answers differ"
  row "$label" "$(seconds "$tavo_us")" "$(seconds "$base_us")" "$r" "$met" "$mib" \
    "$tavo_lines" "$base_lines" "$differing"
  goals+=("$label: tavo peak memory $mib MiB, goal < $mib_goal MiB: $(verdict "$mib" lt "$mib_goal")")
  if [ -n "$pair" ]; then
    pair_us=$(median "${pair_times[@]}")
    pr=$(ratio "$tavo_us" "$pair_us")
    root_rows+=("$(row "$label" "$(seconds "$tavo_us")" "$(seconds "$pair_us")" "$pr" \
      "<= 1.2 $(verdict "$pr" le 1.2)")")
    goals+=("$label: tavo against the plain paths $pr, goal <= 1.2: $(verdict "$pr" le 1.2)")
  fi
  if [ "$shape" = gen ] && [ "$on" = all ] && [ "$n1" = "$n2" ]; then
    per_name[$n1]=$(awk -v us="$tavo_us" -v n="$n1" 'BEGIN { printf "%.6f", us / n }')
  fi
  if [ "$differing" -ne 0 ]; then
    goals+=("$label: $differing lines differ between tavo and the baseline")
  fi
  cd "$scratch"
done
taskset -pc "$mask" $$ > /dev/null
rm -rf "$scratch/case" "$scratch/pair" "$scratch"/gen*
if [ "${#root_rows[@]}" -gt 0 ]; then
  echo
  echo "### Choice '1': paths below a common root against plain paths"
  echo
  echo "tavo on the lists of \`genlists --paths-root\` against tavo on those of \`genlists --paths\`"
  echo "of the same size and on the same processors, in the same turns: each run times tavo on the"
  echo "first, the baseline on the first, then tavo on the second. Medians. Goal: <= 1.2."
  echo
  row case "common root s" "plain s" "common root/plain" goal
  row --- ---: ---: ---: ---
  printf '%s\n' "${root_rows[@]}"
fi
if [ -n "${per_name[1000000]:-}" ] && [ -n "${per_name[10000000]:-}" ]; then
  step=$(ratio "${per_name[10000000]}" "${per_name[1000000]}")
  goals+=("time per name, 10,000,000 against 1,000,000: $step times, goal <= 1.5: $(verdict "$step" le 1.5)")
fi

echo
echo "### Choice '2': tavo writing tavo.log against dd"
echo
echo "Both write into the same scratch folder, the file removed before each run; dd is"
echo "\`dd if=/dev/zero of=out bs=1M count=BYTES iflag=count_bytes\` (no fsync). Goal: tavo's"
echo "rate >= 0.8 of dd's. The case marked streamed lowers tavo's budget to 64 MiB"
echo "(TAVO_MEMORIA_PROVA), so that it reads the second list again for every name instead of"
echo "holding it."
echo
row lists "log lines" "log bytes" "tavo s" "tavo MB/s" "dd s" "dd MB/s" "tavo/dd rate" goal
row --- ---: ---: ---: ---: ---: ---: ---: ---

# The cases: names of dir.txt|names of dir2.txt|tavo's budget (empty for its own).
log_cases=("$log_n|$log_n|")
[ -n "$large" ] && log_cases+=("20|3000000|67108864")
for c in "${log_cases[@]}"; do
  IFS='|' read -r n1 n2 budget <<< "$c"
  work="$scratch/log"
  rm -rf "$work"
  mkdir "$work"
  cd "$work"
  lists "$n1" "$n2" gen
  label="$(grouped "$n1") x $(grouped "$n2")${budget:+, streamed}"
  say "log, $label: first run"
  rc=0
  timeout "$limit" env ${budget:+TAVO_MEMORIA_PROVA=$budget} "$tavo" < "$scratch/key2" \
    > /dev/null || rc=$?
  bytes=0
  [ -f tavo.log ] && bytes=$(stat -c %s tavo.log)
  if [ "$rc" -ne 0 ] || [ "$bytes" -eq 0 ]; then
    if [ "$rc" -eq 124 ]; then
      why="over ${limit} s"
    elif [ "$rc" -ne 0 ]; then
      why="exit status $rc"
    else
      why="tavo.log empty"
    fi
    row "$label" "$why" "" "" "" "" "" "" ""
    goals+=("log $label: not measured, $why")
    cd "$scratch"
    continue
  fi
  lines=$(wc -l < tavo.log)
  tavo_times=() dd_times=()
  for ((r = 1; r <= runs; r++)); do
    say "log, $label: run $r of $runs"
    rm -f tavo.log out
    timed tavo2 || { echo "bench: tavo failed" >&2; exit 1; }
    tavo_times+=("$elapsed")
    if [ "$(stat -c %s tavo.log)" -ne "$bytes" ]; then
      echo "bench: tavo.log changed size" >&2
      exit 1
    fi
    rm -f tavo.log
    timed dd if=/dev/zero of=out bs=1M count="$bytes" iflag=count_bytes status=none ||
      { echo "bench: dd failed" >&2; exit 1; }
    dd_times+=("$elapsed")
    rm -f out
  done
  tavo_us=$(median "${tavo_times[@]}")
  dd_us=$(median "${dd_times[@]}")
  tavo_rate=$(awk -v b="$bytes" -v us="$tavo_us" 'BEGIN { printf "%.0f", b / us }')
  dd_rate=$(awk -v b="$bytes" -v us="$dd_us" 'BEGIN { printf "%.0f", b / us }')
  r=$(ratio "$dd_us" "$tavo_us")
  row "$label" "$(grouped "$lines")" "$(grouped "$bytes")" "$(seconds "$tavo_us")" "$tavo_rate" \
    "$(seconds "$dd_us")" "$dd_rate" "$r" ">= 0.8 $(verdict "$r" ge 0.8)"
  goals+=("log $label: tavo/dd rate $r, goal >= 0.8: $(verdict "$r" ge 0.8)")
  cd "$scratch"
  rm -rf "$work"
done
rm -rf "$scratch"/gen*
echo
echo "### Goals"
echo
for g in "${goals[@]}"; do echo "- $g"; done
