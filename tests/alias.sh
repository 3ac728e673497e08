#!/usr/bin/env bash
# Output files that are the input files: "dir3.txt" or "tavo.log" a symbolic or hard link to a
# list (or the log to the result). The file shared is never emptied or written: the run ends on
# the error screen that names both, with status 1, and ESC at the menu touches nothing.
set -u
tavo=$(realpath "$1")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

printf 'A.TXT\r\nB.TXT\r\n' > "$root/dir.txt"
printf 'a.txt\r\nc.txt\r\n' > "$root/dir2.txt"

# output | input it is linked to | key | status | message on standard error
cases=(
  "dir3.txt|dir.txt|1|1|I file dir3.txt e dir.txt sono lo stesso file!"
  "dir3.txt|dir.txt|2|1|I file dir3.txt e dir.txt sono lo stesso file!"
  "dir3.txt|dir.txt|\033|1|"
  "dir3.txt|dir2.txt|1|1|I file dir3.txt e dir2.txt sono lo stesso file!"
  "dir3.txt|dir2.txt|2|1|I file dir3.txt e dir2.txt sono lo stesso file!"
  "dir3.txt|dir2.txt|\033|1|"
  "tavo.log|dir.txt|2|1|I file tavo.log e dir.txt sono lo stesso file!"
  "tavo.log|dir.txt|1|0|"
  "tavo.log|dir.txt|\033|1|"
  "tavo.log|dir2.txt|2|1|I file tavo.log e dir2.txt sono lo stesso file!"
  "tavo.log|dir2.txt|1|0|"
  "tavo.log|dir3.txt|2|1|I file tavo.log e dir3.txt sono lo stesso file!"
  "tavo.log|dir3.txt|1|0|"
)
for row in "${cases[@]}"; do
  IFS='|' read -r output input key status message <<< "$row"
  for kind in symbolic hard; do
    name="$output -> $input ($kind), key $key"
    d=$(mktemp -d "$root/t.XXXX")
    cd "$d" || exit 1
    cp "$root/dir.txt" "$root/dir2.txt" .
    [ "$input" == dir3.txt ] && printf 'old\r\n' > dir3.txt
    if [ "$kind" == symbolic ]; then ln -s "$input" "$output"; else ln "$input" "$output"; fi
    printf '%b' "$key" > keys
    "$tavo" < keys > out 2> err
    check "$name: status" "$status" "$?"
    check "$name: stderr" "${message:+tavo: $message}" "$(cat err)"
    check "$name: dir.txt unchanged" same "$(cmp "$root/dir.txt" dir.txt 2>&1 && echo same)"
    check "$name: dir2.txt unchanged" same "$(cmp "$root/dir2.txt" dir2.txt 2>&1 && echo same)"
    # The link itself stays: the output was not replaced by a file of its own.
    check "$name: still one file" yes "$([ "$output" -ef "$input" ] && echo yes || echo no)"
    if [ "$status" == 0 ]; then
      check "$name: dir3.txt" "$(printf 'b.txt\r\n')" "$(cat dir3.txt)"
    fi
    cd "$root" || exit 1
  done
done

summary
