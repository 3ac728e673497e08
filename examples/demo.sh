#!/usr/bin/env bash
# The run of `make run`: tavo on the demo lists in a demo folder emptied first, then a few lines
# on what the run left there; ends with tavo's status, so that make says when it was not 0.
# Arguments: tavo, the demo folder.
set -u
tavo=$1
demo=$2
examples=$(dirname "${BASH_SOURCE[0]}")
shown=5  # names of the result listed at the end

case "$demo" in
  */demo) ;;
  *) echo "demo.sh: $demo is no demo folder" >&2 && exit 2 ;;
esac
rm -rf "$demo"
mkdir -p "$demo"
cp "$examples/dir.txt" "$examples/dir2.txt" "$demo"/
(cd "$demo" && "$tavo")
status=$?

echo
case $status in
  0)
    mapfile -t names < <(tr -d '\r' < "$demo/dir3.txt")
    if [ "${#names[@]}" -eq 1 ]; then what="1 name of dir.txt is"; else what="${#names[@]} names of dir.txt are"; fi
    echo "tavo compared the demo lists: $what missing from dir2.txt."
    for name in "${names[@]:0:shown}"; do echo "  $name"; done
    [ "${#names[@]}" -gt "$shown" ] && echo "  ... and $((${#names[@]} - shown)) more"
    echo "Result: $demo/dir3.txt"
    [ -f "$demo/tavo.log" ] && echo "Step log: $demo/tavo.log"
    ;;
  # No result is shown: a write may have failed after the comparison.
  1) echo "tavo ended with status 1 (ESC or an error screen)." ;;
  2) echo "tavo could not use the terminal (status 2)." ;;
  *)
    if [ "$status" -gt 128 ] && signal=$(kill -l $((status - 128)) 2>/dev/null); then
      echo "tavo ended with status $status (signal SIG$signal)."
    else
      echo "tavo ended with status $status."
    fi
    ;;
esac
echo "Demo folder: $demo"
exit "$status"
