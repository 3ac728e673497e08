# Faults: a group of tests/faults.sh, which sources it after its helpers.
# Lists that never end: the tool keeps working within its memory (all of its buffers within
# one budget of 224 MiB, the first list read in blocks of 8 MiB). Stopped after two seconds; its
# peak memory is read just before. Sanitizers and valgrind have memory
# of their own: their runs only show that the tool keeps going.
measured=yes
if [ ${#wrap[@]} -gt 0 ] || grep -q __asan_init "$tavo_bin"; then measured=no; fi
# never_ends NAME BOUND_MIB: runs tavo with choice 1 in this folder for two seconds.
never_ends() {
  printf 1 > keys
  "${wrap[@]}" "$tavo_bin" < keys > /dev/null 2> err &
  local pid=$! peak
  sleep 2
  peak=$(awk '/^VmHWM/ { print int($2 / 1024) }' "/proc/$pid/status" 2>/dev/null)
  kill "$pid" 2>/dev/null
  wait "$pid"
  check "$1: still running after 2 s" 143 "$?"
  check "$1: stderr" "" "$(cat err)"
  if [ "$measured" == yes ]; then
    check "$1: peak memory at most $2 MiB" yes \
      "$([ "${peak:-99999}" -le "$2" ] && echo yes || echo "${peak:-?} MiB")"
  fi
}
fresh
rm dir2.txt && ln -s /dev/zero dir2.txt
never_ends "dir2.txt /dev/zero" 256
fresh
rm dir.txt && ln -s /dev/zero dir.txt
{ head -c 100 /dev/zero && printf '\r\n'; } > dir2.txt  # found: every record of dir.txt
never_ends "dir.txt /dev/zero" 48
check "dir.txt /dev/zero: every record found" "" "$(empty dir3.txt)"
fresh
rm dir.txt && mkfifo dir.txt
yes A.TXT > dir.txt &
feeder=$!
never_ends "dir.txt a pipe fed forever" 48
check "dir.txt a pipe fed forever: every record found" "" "$(empty dir3.txt)"
kill "$feeder" 2>/dev/null
feeder=""
