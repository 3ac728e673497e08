#!/usr/bin/env bash
# Faults and bad input, end to end on the built tavo in scripted mode: odd and huge lists
# compared with an independent reference, files and standard streams that fail, a read error
# in the middle of a list, lists that never end. Arguments: tavo, and the reference (by default
# beside tavo). TAVO_WRAP (a valgrind command, say) goes before every run of tavo; memory is not
# measured then, and the cases that close a standard stream are left out.
set -u
export LC_ALL=C  # the degree sign of the diagnostics is the byte 0xF8, as the reference writes
tavo_bin=$(realpath "$1")
riferimento=$(realpath "${2:-$(dirname "$tavo_bin")/riferimento}")
guasto=$(realpath "${3:-$(dirname "$tavo_bin")/libguasto_lettura.so}")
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
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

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
# prefix FILE: FILE holds whole lines, maybe none (only those whose log was written whole when
# the log fails), and the reference's FILE begins with them.
prefix() {
  local n
  n=$(stat -c %s "$1")
  { [ "$n" -eq 0 ] || [ "$(tail -c 2 "$1" | od -An -c | tr -d ' ')" == '\r\n' ]; } &&
    cmp -s -n "$n" "$1" "want/$1" || echo "$1 is no line prefix of the reference"
}

# Lists of about 1 MiB; each is used as the first list and as the second, the other one small.
gen_random() { "$riferimento" casuali 1 1048576; }
gen_random_read_whole() { "$riferimento" casuali 2 1048576 | tr -d '\377\032'; }
gen_nul() { head -c 1048576 /dev/zero; }
gen_ff() { head -c 1048576 /dev/zero | tr '\0' '\377'; }
gen_cr() { head -c 1048576 /dev/zero | tr '\0' '\r'; }
gen_one_line() { yes 'Nome.LUNGO-' | tr -d '\n' | head -c 1048576 && printf '\r\n'; }
gen_empty_lines() { yes $'\r' | head -n 1000000; }
small=$'A.TXT\r\nnome.lungo-\r\n\r\n\x01\x01X\r\nzz'
for kind in random random_read_whole nul ff cr one_line empty_lines; do
  "gen_$kind" > "$root/$kind.bin"
  for side in dir dir2; do
    for choice in 1 2; do
      name="$kind as $side.txt, choice $choice"
      fresh
      printf '%s' "$small" > dir.txt
      printf '%s' "$small" > dir2.txt
      cp "$root/$kind.bin" "$side.txt"
      want "$choice"
      printf "$choice" | tavo > out 2> err
      check "$name: status" 0 "$?"
      check "$name: stderr" "" "$(cat err)"
      check "$name: dir3.txt" same "$(same dir3.txt want/dir3.txt)"
      check "$name: diagnostics" same "$(same out want/out)"
      if [ "$choice" == 2 ]; then
        check "$name: tavo.log" same "$(same tavo.log want/tavo.log)"
      else
        check "$name: no tavo.log" no "$([ -e tavo.log ] && echo yes || echo no)"
      fi
    done
  done
  rm "$root/$kind.bin"
done

# Lists whose step log takes several output blocks, and a line long enough for a diagnostic.
big_lists() {
  seq -f 'NOME%g.TXT' 1 20000 | sed 's/$/\r/' > dir.txt
  seq -f 'nome%g.txt' 1 1000 20000 | sed 's/$/\r/' > dir2.txt
}
long_line() { printf 'X%.0s' {1..120} >> dir.txt && printf '\r\n' >> dir.txt; }
# tavo with a deadline: a run that waits for ever fails its case instead of the whole script.
tavo_within() { timeout 10 "${wrap[@]}" "$tavo_bin" "$@"; }
# got_all: the reader of the FIFO "dir3.txt" got the whole result.
got_all() { [ "$(same got want/dir3.txt)" == same ] || echo "got $(same got want/dir3.txt)"; }
# fd 5: a pipe that nobody reads.
no_reader() {
  mkfifo pipe
  exec 4<> pipe 5> pipe 4<&-
}

# name | setup, in a fresh folder with the small lists | keys | the run, with "tavo" | status |
# standard error | the result: a command that prints nothing when it holds
faults=(
  "dir2.txt a directory|rm dir2.txt; mkdir dir2.txt|1|tavo < keys > out 2> err|1|
tavo: Impossibile aprire il file dir2.txt!|empty dir3.txt"
  "dir.txt unreadable|chmod 000 dir.txt|1|unprivileged < keys > out 2> err|1|
tavo: Impossibile aprire il file dir.txt!|empty dir3.txt"
  "dir2.txt unreadable|chmod 000 dir2.txt|1|unprivileged < keys > out 2> err|1|
tavo: Impossibile aprire il file dir2.txt!|empty dir3.txt"
  "both lists unreadable|chmod 000 dir.txt dir2.txt|1|unprivileged < keys > out 2> err|1|
tavo: Impossibile aprire i file dir.txt e dir2.txt!|empty dir3.txt"
  "dir3.txt on a full disk, choice 2|big_lists; want 2; ln -s /dev/full dir3.txt|2|
tavo < keys > out 2> err|1|tavo: Errore di scrittura sul file dir3.txt!|equal tavo.log"
  "tavo.log on a full disk|big_lists; want 2; ln -s /dev/full tavo.log|2|
tavo < keys > out 2> err|1|tavo: Errore di scrittura sul file tavo.log!|prefix dir3.txt"
  "stdout on a full disk, diagnostics due|long_line; want 1|1|tavo < keys > /dev/full 2> err|1|
tavo: Errore di scrittura sull'uscita standard!|equal dir3.txt"
  "stdout closed, diagnostics due|long_line; want 1|1|tavo < keys >&- 2> err|1|
tavo: Errore di scrittura sull'uscita standard!|equal dir3.txt"
  "stdout a pipe with no reader, diagnostics due|long_line; want 1; no_reader|1|
tavo < keys >&5 2> err|1|tavo: Errore di scrittura sull'uscita standard!|equal dir3.txt"
  "stdout on a full disk, no diagnostics|want 1|1|tavo < keys > /dev/full 2> err|0||
equal dir3.txt"
  "stderr closed, dir.txt missing|rm dir.txt|1|tavo < keys > out 2>&-|1||empty dir3.txt"
  "stdin closed, a list larger than a block|big_lists|1|tavo <&- > out 2> err|1|
tavo: nessun tasto sullo standard input: fine come con ESC|empty dir3.txt"
  "dir.txt a FIFO with no writer, ESC|rm dir.txt; mkfifo dir.txt|"$'\e'"|
tavo_within < keys > out 2> err|1||empty dir3.txt"
  "dir.txt a FIFO whose writer comes after the key|want 1; mv dir.txt list; mkfifo dir.txt;
{ sleep 0.3; cat list > dir.txt; } &|1|tavo_within < keys > out 2> err|0||equal dir3.txt"
  "dir3.txt a FIFO with no reader, ESC|mkfifo dir3.txt|"$'\e'"|
tavo_within < keys > out 2> err|1||:"
  "dir3.txt a FIFO whose reader comes after the key|want 1; mkfifo dir3.txt;
{ sleep 0.3; cat dir3.txt > got; } &|1|tavo_within < keys > out 2> err; rc=\$?; wait; (exit \$rc)|0||
got_all"
)
for row in "${faults[@]}"; do
  IFS='|' read -r name setup keys command status message result <<< "${row//$'\n'/}"
  # valgrind needs the standard streams itself.
  [ ${#wrap[@]} -gt 0 ] && [[ $command == *'&-'* ]] && continue
  fresh
  eval "$setup"
  printf '%s' "$keys" > keys
  eval "$command"
  check "$name: status" "$status" "$?"
  check "$name: stderr" "$message" "$(cat err 2>/dev/null)"
  check "$name: $result" "" "$($result)"
  exec 5>&-
done

# A read error in the middle of the first list: it is a tmux pane's terminal, which fails
# reads once the pane is gone. The run ends on the error screen: the result would be wrong.
if command -v tmux >/dev/null; then
  fresh
  tmux -L "$server" -f /dev/null new-session -d -x 80 -y 25 "exec sleep 100000"
  tty=$(tmux -L "$server" display-message -p '#{pane_tty}')
  socket=$(tmux -L "$server" display-message -p '#{socket_path}')
  tmux -L "$server" send-keys -l $'NOTE.TXT\rA.TXT\rmissing.txt\r'
  rm dir.txt
  ln -s "$tty" dir.txt
  printf 1 > keys
  # The lines are waiting to be read once the pane echoes the last; once tavo sleeps, waiting
  # for more of the list, it has read them all.
  for ((i = 0; i < 250; i++)); do
    tmux -L "$server" capture-pane -p | grep -q missing.txt && break
    sleep 0.02
  done
  "${wrap[@]}" "$tavo_bin" < keys > out 2> err &
  pid=$!
  for ((i = 0; i < 250; i++)); do
    [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" == S ] && break
    sleep 0.02
  done
  tmux -L "$server" kill-server
  rm -f "$socket"  # the server leaves it behind
  wait "$pid"
  check "read error: status" 1 "$?"
  check "read error: nothing in dir3.txt" "" "$(empty dir3.txt)"
  check "read error: stderr" "tavo: Errore di lettura sul file dir.txt!" "$(cat err)"
else
  check "read error: tmux is needed" yes no
fi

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

# Read errors on either list, for both choices and every way: the error screen, status 1. The
# same library's interrupted and short reads alone change nothing.
if [ ${#wrap[@]} -eq 0 ] && [ "$sanitized" == no ]; then
  for budget in "${budgets[@]}"; do
    IFS='|' read -r how env <<< "$budget"
    for list in dir.txt dir2.txt; do
      for choice in 1 2; do
        [ "$choice" == 2 ] && [ -n "$env" ] && [ "$list" == dir.txt ] && continue
        name="read error on $list, choice $choice, $how"
        fresh
        if [ "$choice" == 2 ]; then big_lists; else mid_lists; fi
        [ "$how" == "first list held" ] && small_first
        printf "$choice" > keys
        # Past the first block: at once for the short second list of choice 2.
        after=70000
        [ "$choice" == 2 ] && [ "$list" == dir2.txt ] && after=150
        [ "$how" == "first list held" ] && [ "$list" == dir.txt ] && after=20
        env $env TAVO_GUASTO_FILE=$list TAVO_GUASTO_DOPO=$after LD_PRELOAD="$guasto" \
          "$tavo_bin" < keys > out 2> err
        check "$name: status" 1 "$?"
        check "$name: stderr" "tavo: Errore di lettura sul file $list!" "$(cat err)"
      done
    done
    # The lists are too long for the reference: the run without the library tells.
    name="interrupted and short reads, $how"
    fresh
    mid_lists
    [ "$how" == "first list held" ] && small_first
    printf 1 > keys
    mkdir want
    env $env "$tavo_bin" < keys > out 2> err && mv dir3.txt want/dir3.txt
    env $env TAVO_GUASTO_FILE=dir2.txt LD_PRELOAD="$guasto" "$tavo_bin" < keys > out 2> err
    check "$name: status" 0 "$?"
    check "$name: dir3.txt" same "$(same dir3.txt want/dir3.txt)"
    env $env TAVO_GUASTO_FILE=dir.txt LD_PRELOAD="$guasto" "$tavo_bin" < keys > out 2> err
    check "$name, first list: dir3.txt" same "$(same dir3.txt want/dir3.txt)"
  done
  # A held second list large enough to be read in pieces side by side (with three processors
  # or more): a read error in any piece, and interrupted and short reads that change nothing.
  name="read error on a large dir2.txt read in pieces"
  fresh
  seq -f 'documento_%g.txt' 1 3 1500000 | sed 's/$/\r/' > dir.txt
  seq -f 'Documento_%g.txt' 1 2 1500000 | sed 's/$/\r/' > dir2.txt
  printf 1 > keys
  for after in 100 9000000 17000000; do
    env TAVO_GUASTO_FILE=dir2.txt TAVO_GUASTO_DOPO=$after LD_PRELOAD="$guasto" \
      timeout 60 "$tavo_bin" < keys > out 2> err
    check "$name, after $after bytes: status" 1 "$?"
    check "$name, after $after bytes: stderr" "tavo: Errore di lettura sul file dir2.txt!" \
      "$(cat err)"
  done
  name="interrupted and short reads of a large dir2.txt read in pieces"
  mkdir want
  "$tavo_bin" < keys > out 2> err && mv dir3.txt want/dir3.txt
  env TAVO_GUASTO_FILE=dir2.txt LD_PRELOAD="$guasto" timeout 60 "$tavo_bin" < keys > out 2> err
  check "$name: status" 0 "$?"
  check "$name: dir3.txt" same "$(same dir3.txt want/dir3.txt)"
  # Sorted outside, the two lists are read side by side: a read error on dir2.txt still ends
  # the pass with its error when dir.txt never ends, as when dir2.txt was read first. (Past
  # what holding dir2.txt tries first.)
  name="read error on dir2.txt, dir.txt /dev/zero, sorted outside"
  fresh
  seq -f 'documento_%g.txt' 1 1200000 | sed 's/$/\r/' > dir2.txt
  rm dir.txt && ln -s /dev/zero dir.txt
  printf 1 > keys
  TAVO_MEMORIA_PROVA=9000000 TAVO_GUASTO_FILE=dir2.txt TAVO_GUASTO_DOPO=12000000 \
    LD_PRELOAD="$guasto" timeout 60 "$tavo_bin" < keys > out 2> err
  check "$name: status" 1 "$?"
  check "$name: stderr" "tavo: Errore di lettura sul file dir2.txt!" "$(cat err)"
fi

# The temporary folder of the sort missing, closed or not a folder: the error screen naming it,
# status 1, nothing left behind. (Named from the scratch folder: a long name is shortened.)
# A wrapper (valgrind) needs a temporary folder of its own before tavo starts: these cases run
# unwrapped only.
for case in missing closed file; do
  [ ${#wrap[@]} -gt 0 ] && break
  name="temporary folder $case"
  fresh
  mid_lists
  tmp=tmp
  case $case in
    closed) mkdir "$tmp" && chmod 500 "$tmp" ;;
    file) : > "$tmp" ;;
  esac
  printf 1 > keys
  if [ "$case" == closed ]; then
    TMPDIR=$tmp TAVO_MEMORIA_PROVA=9000000 unprivileged < keys > out 2> err
  else
    TMPDIR=$tmp TAVO_MEMORIA_PROVA=9000000 tavo < keys > out 2> err
  fi
  check "$name: status" 1 "$?"
  check "$name: stderr" "tavo: Errore nella cartella temporanea $tmp!" "$(cat err)"
  [ -d "$tmp" ] && check "$name: left empty" "" "$(ls -A "$tmp")"
done

# A missing temporary folder whose name holds control characters, which would act on the
# terminal that shows standard error, and letters outside ASCII: those are '?', these in the
# locale's characters where the screen has them.
# locale | TMPDIR | what standard error names (printf escapes)
odd_names=('C|tmp\033]0;x\007\n-niccol\303\262|tmp?]0;x??-niccol??'
  'C.UTF-8|tmp\033[2J-niccol\303\262-\342\202\254|tmp?[2J-niccol\303\262-?')
for odd in "${odd_names[@]}"; do
  [ ${#wrap[@]} -gt 0 ] && break
  IFS='|' read -r locale tmp named <<< "$odd"
  tmp=$(printf "$tmp") named=$(printf "$named")
  name="temporary folder with an odd name, $locale"
  fresh
  mid_lists
  printf 1 > keys
  LC_ALL=$locale TMPDIR=$tmp TAVO_MEMORIA_PROVA=9000000 tavo < keys > out 2> err
  check "$name: status" 1 "$?"
  check "$name: stderr" "tavo: Errore nella cartella temporanea $named!" "$(cat err)"
done

# "dir.txt" changed between its first read and the second, while tavo waits for the rest of a
# piped "dir2.txt" past the memory for holding it: the error screen, status 1, never a result.
# The pipe's writer holds it open until "dir.txt" was read to its end, so the timing is fixed:
# its first block is read at once, its end only once the second list is past the memory.
# pos_of FILE PID: how far the process has read the file it has open under that name, or "".
pos_of() {
  local fd
  for fd in /proc/"$2"/fd/*; do
    if [ "$(readlink "$fd")" == "$PWD/$1" ]; then
      awk '/^pos:/ { print $2 }' "/proc/$2/fdinfo/${fd##*/}"
      return
    fi
  done
}
# fed PID: the feeder has written all its lines into the pipe, and waits for "go".
fed() { [ "$(ps --ppid "$1" -o comm=)" == cat ]; }
# asleep PID: every thread of the process waits, twice in a row: it has taken all it was given.
asleep() {
  local _
  for _ in 1 2; do
    sed 's/.*) //' /proc/"$1"/task/*/stat 2>/dev/null | cut -d ' ' -f 1 | grep -qv '^S$' &&
      return 1
    sleep 0.01
  done
  return 0
}
changes=("rewritten|printf 'absent\r\npresent\r\n' > dir.txt"
  "appended to|seq -f 'nome_%g' 1 200 | sed 's/\$/\r/' >> dir.txt"
  "cut|printf 'p\r\n' > dir.txt")
for change in "${changes[@]}"; do
  IFS='|' read -r how command <<< "$change"
  name="dir.txt $how during the pass"
  fresh
  printf 'present\r\nabsent\r\n' > dir.txt
  rm dir2.txt && mkfifo dir2.txt
  mkfifo go
  { seq -f 'riempitivo_%g.txt' 1 700000 && printf 'PRESENT\r\n' && cat go; } > dir2.txt &
  feeder=$!
  printf 1 > keys
  # Not through the function tavo, whose subshell would be the process that pos_of looks at.
  TAVO_MEMORIA_PROVA=12000000 "${wrap[@]}" "$tavo_bin" < keys > out 2> err &
  pid=$!
  read_whole=no
  for _ in $(seq 500); do
    if [ "$(pos_of dir.txt "$pid")" == "$(stat -c %s dir.txt)" ] && fed "$feeder" &&
      asleep "$pid"; then
      read_whole=yes
      break
    fi
    sleep 0.02
  done
  check "$name: dir.txt read to its end before the change" yes "$read_whole"
  sleep 0.02  # past the coarsest clock tick of a file system's times
  eval "$command"
  : > go
  wait "$pid"
  check "$name: status" 1 "$?"
  check "$name: stderr" "tavo: Il file dir.txt e cambiato durante il confronto!" \
    "$(cat err)"
  wait "$feeder"
  feeder=""
done

# Choice 2 with a piped "dir2.txt" past the memory for holding it: read once, copied as it is
# read, and the log is the one that the same list as a file gives.
fresh
seq -f 'Nome_%g.TXT' 1 7 3000 | sed 's/$/\r/' > dir.txt
seq -f 'nome_%g.txt' 1 3 60000 | sed 's/$/\r/' > dir2.txt
want 2
mv dir2.txt lista2 && mkfifo dir2.txt
cat lista2 > dir2.txt &
feeder=$!
printf 2 > keys
TAVO_MEMORIA_PROVA=200000 tavo < keys > out 2> err
check "choice 2, piped dir2.txt past the budget: status" 0 "$?"
check "choice 2, piped dir2.txt past the budget: dir3.txt" "" "$(equal dir3.txt)"
check "choice 2, piped dir2.txt past the budget: tavo.log" "" "$(equal tavo.log)"
wait "$feeder"
feeder=""

# A temporary file of the sort past the file-size limit (ulimit -f, in kB) is told apart from a
# folder that fails: its own message, status 1.
if [ ${#wrap[@]} -eq 0 ]; then
  fresh
  mid_lists
  printf 1 > keys
  (ulimit -f 1024 && TAVO_MEMORIA_PROVA=9000000 exec "$tavo_bin" < keys > out 2> err)
  check "temporary file past ulimit -f: status" 1 "$?"
  check "temporary file past ulimit -f: stderr" \
    "tavo: Il file temporaneo supera il limite di dimensione!" "$(cat err)"
fi

# No thread can be started (a user at its process limit): every way does the work on one
# thread, with the same answer, status 0. Root alone can run tavo as a user with no other
# process. LeakSanitizer's check at exit needs a thread of its own: it is off for these runs.
if [ "$(id -u)" = 0 ] && [ ${#wrap[@]} -eq 0 ]; then
  no_leak_check=()
  [ "$sanitized" == yes ] && no_leak_check=(ASAN_OPTIONS=detect_leaks=0)
  for budget in "${budgets[@]}"; do
    IFS='|' read -r how env <<< "$budget"
    name="no threads, $how"
    fresh
    seq -f 'Documento_%g.TXT' 1 300000 | sed 's/$/\r/' > dir.txt
    seq -f 'documento_%g.txt' 1 2 600000 | sed 's/$/\r/' > dir2.txt
    [ "$how" == "first list held" ] && small_first
    printf 1 > keys
    mkdir want
    env $env "$tavo_bin" < keys > out 2> err && mv dir3.txt want/dir3.txt
    env "${no_leak_check[@]}" $env prlimit --nproc=1:1 \
      setpriv --reuid=65534 --regid=65534 --clear-groups -- "$root/tavo" < keys > out 2> err
    check "$name: status" 0 "$?"
    check "$name: stderr" "" "$(cat err)"
    check "$name: dir3.txt" "" "$(equal dir3.txt)"
  done
fi

# Too little address space to hold the second list: a right result or the error screen on
# running out of memory, never an abort.
if [ ${#wrap[@]} -eq 0 ] && [ "$sanitized" == no ]; then
  for choice in 1 2; do
    name="ulimit -v, choice $choice"
    fresh
    seq -f 'altro_nome_lungo_quanto_basta_%g.txt' 1 1500000 >> dir2.txt
    want "$choice"
    printf "$choice" > keys
    (ulimit -v 100000 && exec "$tavo_bin" < keys > out 2> err)
    status=$?
    if [ "$status" == 0 ]; then
      check "$name: dir3.txt" same "$(same dir3.txt want/dir3.txt)"
    else
      check "$name: status" 1 "$status"
      check "$name: stderr" "tavo: Memoria insufficiente per il confronto!" "$(cat err)"
    fi
  done
fi

summary
