#!/usr/bin/env bash
# Faults and bad input, end to end on the built tavo in scripted mode: odd and huge lists
# compared with an independent reference, files and standard streams that fail, a read error
# in the middle of a list, lists that never end. The cases come in groups, one file each in
# tests/faults/, which ctest runs side by side.
# Arguments: tavo; the reference and the read-fault library (by default beside tavo); then the
# groups to run (the names of their files, without .sh), every group when none is named.
# TAVO_WRAP (a valgrind command, say) goes before every run of tavo; memory is not measured
# then, and the cases that close a standard stream are left out.
set -u
export LC_ALL=C  # the degree sign of the diagnostics is the byte 0xF8, as the reference writes
tavo_bin=$(realpath "$1")
riferimento=$(realpath "${2:-$(dirname "$tavo_bin")/riferimento}")
guasto=$(realpath "${3:-$(dirname "$tavo_bin")/libguasto_lettura.so}")
groups=("${@:4}")
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
if [ ${#groups[@]} -eq 0 ]; then
  for file in "$here"/faults/*.sh; do groups+=("$(basename "$file" .sh)"); done
fi
for group in "${groups[@]}"; do
  [ -f "$here/faults/$group.sh" ] || { echo "no group $group in $here/faults" >&2 && exit 2; }
done
read -r -a wrap <<< "${TAVO_WRAP:-}"
root=$(mktemp -d)
chmod 755 "$root"  # the unprivileged cases work in folders below it
# Their copy of tavo, which they can reach wherever the build lies (a clone in a closed folder).
cp "$tavo_bin" "$root/tavo" && chmod 755 "$root/tavo"
server="tavo-faults-$$"
feeder=""
cleanup() {
  [ -n "$feeder" ] && kill "$feeder" 2>/dev/null
  tmux -L "$server" kill-server 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
source "$here/checks.sh"

tavo() { "${wrap[@]}" "$tavo_bin" "$@"; }
# unprivileged: tavo as nobody when run as root (root reads every file).
unprivileged() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups -- "${wrap[@]}" "$root/tavo"
  else
    tavo
  fi
}

# fresh: a new scratch folder with two small lists, entered.
fresh() {
  d=$(mktemp -d "$root/t.XXXX")
  chmod 777 "$d"
  cd "$d" || exit 1
  printf 'A.TXT\r\nB.TXT\r\n' > dir.txt
  printf 'a.txt\r\nc.txt\r\n' > dir2.txt
}

# same FILE WANT: "same", or where FILE first differs from WANT.
same() {
  if cmp -s "$1" "$2"; then echo same; else cmp "$1" "$2" 2>&1 | sed 's/.*differ: /differ at /'; fi
}
# want CHOICE: the reference's dir3.txt, tavo.log and diagnostics for the lists of this folder,
# in want/.
want() {
  mkdir -p want
  if [ "$1" == 2 ]; then
    "$riferimento" 2 dir.txt dir2.txt want/dir3.txt want/tavo.log > want/out
  else
    "$riferimento" 1 dir.txt dir2.txt want/dir3.txt > want/out
  fi
}
# Checks for the result column of the fault table: each succeeds or says what it found.
empty() { [ -f "$1" ] && [ ! -s "$1" ] || echo "$1 not empty"; }
equal() { [ "$(same "$1" "want/$1")" == same ] || echo "$1 $(same "$1" "want/$1")"; }

# Lists whose step log takes several output blocks.
big_lists() {
  seq -f 'NOME%g.TXT' 1 20000 | sed 's/$/\r/' > dir.txt
  seq -f 'nome%g.txt' 1 1000 20000 | sed 's/$/\r/' > dir2.txt
}

# Lists large enough for every way of comparing: held, and with the budget that
# TAVO_MEMORIA_PROVA lowers, the first list held or both sorted through temporary files, or
# the second list read again per record (choice 2).
mid_lists() {
  seq -f 'Documento_%g.TXT' 1 3 240000 | sed 's/$/\r/' > dir.txt
  seq -f 'documento_%g.txt' 1 2 240000 | sed 's/$/\r/' > dir2.txt
}
small_first() { seq -f 'Documento_%g.TXT' 1 9000 30000 | sed 's/$/\r/' > dir.txt; }
budgets=("held|" "first list held|TAVO_MEMORIA_PROVA=12000000"
  "sorted outside|TAVO_MEMORIA_PROVA=9000000")
sanitized=no
grep -q __asan_init "$tavo_bin" && sanitized=yes

for group in "${groups[@]}"; do
  source "$here/faults/$group.sh"
done
summary
