#!/usr/bin/env bash
# Builds the fuzz targets with clang, replays their corpora and regressions, then fuzzes each
# for FUZZ_SECONDS (60 unless set) on a scratch copy of its corpus. Fails on any crash, leak,
# hang or broken property, and says where the input that did it is kept.
# Usage: fuzz/run.sh [BUILD_DIR]   (build-fuzz unless given)
set -euo pipefail
# A build folder given is taken from where the script was called; the default is in the tree.
build=${1:+$(realpath -m "$1")}
cd "$(dirname "$0")/.."
build=${build:-$PWD/build-fuzz}
root=$PWD
seconds=${FUZZ_SECONDS:-60}
targets=(leggiriga confronto keys)
# Longest input per target: the pass compares every record with the whole second list, and a
# key sequence is short.
declare -A max_len=([leggiriga]=8192 [confronto]=4096 [keys]=512)
# A single input that takes this long counts as a hang.
timeout=10

# clang and its libFuzzer runtime, with what the libraries build against.
make -s deps PACKAGES="cmake make libncurses-dev clang-14 libclang-rt-14-dev"
cmake -S . -B "$build" -DTAVO_FUZZ=ON -DBUILD_TESTING=OFF -DTAVO_WERROR=ON \
  -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" \
  --target "${targets[@]/#/fuzz_}" >/dev/null

# The kept inputs are replayed by absolute path and the fuzzing runs on a relative one: the
# targets that work in a folder of their own must find their corpus either way.
failed=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  log="$build/fuzz-$t.log"
  mapfile -t inputs < <(find "$root/fuzz/corpus/$t" "$root/fuzz/regressions/$t" -type f \
    ! -name .gitkeep | sort)

  # Every kept input, one by one.
  if ! "$bin" -timeout="$timeout" "${inputs[@]}" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "fuzz_$t: a kept input fails (log: $log)"
    failed+=("$t")
    continue
  fi
  echo "fuzz_$t: ${#inputs[@]} kept inputs replayed"

  # Fuzzing proper, on a copy: the corpus in the repository stays as it is.
  scratch="$build/fuzz-corpus/$t"
  artifacts="$build/fuzz-artifacts/$t/"
  rm -rf "$scratch" "$artifacts"
  mkdir -p "$scratch" "$artifacts"
  cp "${inputs[@]}" "$scratch/"
  status=0
  start=$SECONDS
  (cd "$build" && "$bin" "fuzz-corpus/$t" -dict="$root/fuzz/tavo.dict" -max_len="${max_len[$t]}" \
    -timeout="$timeout" -detect_leaks=1 -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$artifacts") >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "fuzz_$t: ${runs:-?} executions in $((SECONDS - start)) s"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "fuzz_$t: failed (status $status, log: $log); the input is in $artifacts:" \
      "once fixed, add it to fuzz/regressions/$t/"
    failed+=("$t")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzzing failed: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed"
