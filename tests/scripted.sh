#!/usr/bin/env bash
# End-to-end tests of the built tavo in scripted mode: keys from standard input. TAVO_WRAP (a
# valgrind command, say) goes before every run of tavo.
set -u
tavo=$(realpath "$1")
read -r -a wrap <<< "${TAVO_WRAP:-}"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# fresh: a new scratch folder with the two lists, entered.
fresh() {
  d=$(mktemp -d "$root/t.XXXX")
  cd "$d" || exit 1
  printf 'A.TXT\r\nB.TXT\r\n' > dir.txt
  printf 'a.txt\r\nc.txt\r\n' > dir2.txt
}

# run KEYS [ARGS...]: runs tavo with KEYS on standard input; sets rc, out, err.
run() {
  local keys=$1
  shift
  printf '%b' "$keys" > keys
  "${wrap[@]}" "$tavo" "$@" < keys > out 2> err
  rc=$?
  out=$(cat out)
  err=$(cat err)
}

# bytes FILE: the file's bytes, escaped, so that CR, tabs and high bytes compare exactly.
bytes() { od -An -c "$1" | tr -s ' \n' ' '; }
# want TEXT: TEXT (printf escapes) as bytes() shows it.
want() { printf "$1" > want.bin; bytes want.bin; }

fresh
printf 'earlier' > dir3.txt
printf 'old log' > tavo.log
run '\033'
check "ESC: status" 1 "$rc"
check "ESC: dir3.txt emptied" "" "$(cat dir3.txt)"
check "ESC: tavo.log untouched" "old log" "$(cat tavo.log)"
check "ESC: nothing on stdout" "" "$out"
check "ESC: nothing on stderr" "" "$err"

# No key at all, or keys that cannot be read: ESC, and a line that says so.
for c in "empty|/dev/null|tavo: nessun tasto sullo standard input: fine come con ESC" \
  "a directory|/|tavo: impossibile leggere i tasti dallo standard input (Is a directory): fine come con ESC"; do
  IFS='|' read -r what input message <<< "$c"
  fresh
  printf 'earlier' > dir3.txt
  "${wrap[@]}" "$tavo" < "$input" > out 2> err
  check "$what input: status as ESC" 1 "$?"
  check "$what input: message" "$message" "$(cat err)"
  check "$what input: dir3.txt emptied as at every start" "" "$(cat dir3.txt)"
done

# The command line is settled before any file is touched: an option alone prints on standard
# output with status 0; any other argument is refused, with two lines on standard error, the
# first naming it, and status 2. Either way "dir3.txt" and "tavo.log" keep their bytes and times,
# and no file is made.
usage='Uso: tavo [-h | --help | -V | --version]'
version='tavo (CONFRONTO DIRECTORY) 1.1.0'
# the arguments (words for eval) | status | the one refused | the first line on standard output
command_lines=("-h|0||$usage" "--help|0||$usage" "-V|0||$version" "--version|0||$version"
  "-x|2|-x" "--hlep|2|--hlep" "other.txt|2|other.txt" "-h extra|2|extra"
  "--version extra|2|extra" "-V -h|2|-h" "--|2|--" "''|2|" "-|2|-" "--help=1|2|--help=1"
  "\$'\\e[2J'|2|?[2J" "\$'\\xc2\\x9b31m'|2|?31m")
# files: the names in the folder but the harness's own, and the two outputs' sizes, times and
# bytes.
files() {
  ls -A | grep -vx -e keys -e out -e err -e want.bin
  stat -c '%n %s %y' dir3.txt tavo.log
  od -An -c dir3.txt tavo.log
}
for c in "${command_lines[@]}"; do
  IFS='|' read -r words code refused first <<< "$c"
  eval "args=($words)"
  name="tavo $words"
  fresh
  printf 'earlier\r\n\xff' > dir3.txt
  printf 'old log\r\n' > tavo.log
  before=$(files)
  run '1' "${args[@]}"
  check "$name: status" "$code" "$rc"
  check "$name: files as they were" "$before" "$(files)"
  if [ "$code" == 0 ]; then
    check "$name: first line" "$first" "$(head -1 out)"
    check "$name: nothing on stderr" "" "$err"
  else
    check "$name: nothing on stdout" "" "$out"
    check "$name: stderr" \
      "$(want "tavo: argomento non valido: $refused\nUsare 'tavo --help' per l'aiuto.\n")" \
      "$(bytes err)"
  fi
done
fresh
run '' --help
check "--help: a few lines" 8 "$(wc -l < out)"
check "--help: names the man page" 1 "$(grep -c 'man tavo' out)"
"${wrap[@]}" "$tavo" --version > /dev/full 2> err
check "--version to a full disk: status" 1 "$?"

fresh
run '1'
check "1: status" 0 "$rc"
check "1: no log" "no" "$([ -e tavo.log ] && echo yes || echo no)"
check "1: nothing on stdout" "" "$out"
check "1: nothing on stderr" "" "$err"

fresh
run '?x\0\x3b2'
check "help, other keys, F1, then 2: status" 0 "$rc"
check "2: log created" "yes" "$([ -f tavo.log ] && echo yes || echo no)"

fresh
mkdir tavo.log
run '2'
check "log cannot be created: status" 1 "$rc"
check "log cannot be created: message" "tavo: Impossibile creare il file tavo.log!" "$err"

fresh
rm dir3.txt 2>/dev/null
mkdir dir3.txt
run '1'
check "result cannot be created: status" 1 "$rc"
check "result cannot be created: message" "tavo: Impossibile creare il file dir3.txt!" "$err"

# Standard input left non-blocking by the caller: a key that comes later is waited for, not
# taken for the end of input; the end of input is still ESC.
nonblocking='import fcntl, os, sys
fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)
os.execvp(sys.argv[1], sys.argv[1:])'
for c in "1|0|b.txt|" "|1||tavo: nessun tasto sullo standard input: fine come con ESC"; do
  IFS='|' read -r key want_rc want_dir3 want_err <<< "$c"
  fresh
  (sleep 0.5; printf '%s' "$key") | python3 -c "$nonblocking" "${wrap[@]}" "$tavo" > out 2> err
  rc=$?
  check "non-blocking stdin, key '$key': status" "$want_rc" "$rc"
  check "non-blocking stdin, key '$key': dir3.txt" "$want_dir3" "$(tr -d '\r' < dir3.txt)"
  check "non-blocking stdin, key '$key': stderr" "$want_err" "$(cat err)"
done

# The worked example with choice 2: the result and the step log, byte for byte.
fresh
run '2'
check "example: status" 0 "$rc"
check "example: dir3.txt" "$(want 'b.txt\r\n')" "$(bytes dir3.txt)"
check "example: tavo.log" "$(want 'a.txt-a.txt\t\t match!\r\na.txt-c.txt\r\na.txt-\r\nb.txt-a.txt\r\nb.txt-c.txt\r\nb.txt-\r\n\r\n-a.txt\t\t match!\r\n-c.txt\t\t match!\r\n-\r\n')" "$(bytes tavo.log)"

# LF-only lists, a BOM, a name that is a prefix of another, no final line end.
fresh
printf '\xef\xbb\xbfFile\nREADME.TXT\nnote' > dir.txt
printf 'file1.txt\nreadme.txt.bak\n' > dir2.txt
run '1'
check "prefixes: status" 0 "$rc"
check "prefixes: dir3.txt" "$(want 'note\r\n')" "$(bytes dir3.txt)"

# Lists that cannot be opened: a message each, status 1, dir3.txt empty.
for c in "dir.txt|tavo: Impossibile aprire il file dir.txt!" \
  "dir2.txt|tavo: Impossibile aprire il file dir2.txt!" \
  "both|tavo: Impossibile aprire i file dir.txt e dir2.txt!" \
  "dirdir|tavo: Impossibile aprire il file dir.txt!"; do
  IFS='|' read -r what message <<< "$c"
  fresh
  case $what in
    both) rm dir.txt dir2.txt ;;
    dirdir) rm dir.txt && mkdir dir.txt ;;
    *) rm "$what" ;;
  esac
  run '1'
  check "missing $what: status" 1 "$rc"
  check "missing $what: message" "$message" "$err"
  check "missing $what: dir3.txt empty" "" "$(cat dir3.txt)"
done

# A full disk under dir3.txt is an error, not a success.
fresh
printf '' > dir2.txt
rm -f dir3.txt
ln -s /dev/full dir3.txt
run '1'
check "full disk: status" 1 "$rc"
check "full disk: message" "tavo: Errore di scrittura sul file dir3.txt!" "$err"

# Two tavo in one folder: the second, started while the first waits at its menu, leaves
# dir3.txt and tavo.log alone and ends with the message of its error screen, in the locale's
# characters (the plain letter where they are ASCII); the first then writes its whole result.
for c in "C.UTF-8|\xc3\xa8" "C|e"; do
  IFS='|' read -r locale e_grave <<< "$c"
  fresh
  printf 'old log' > tavo.log
  mkfifo first
  "${wrap[@]}" "$tavo" < first > out 2> err &
  first_pid=$!
  exec 7> first
  for ((i = 0; i < 500; i++)); do
    grep -q "FLOCK .* $first_pid " /proc/locks && break
    sleep 0.02
  done
  printf 'kept' >> dir3.txt
  for key in 1 2; do
    printf '%s' "$key" > keys
    LC_ALL=$locale "${wrap[@]}" "$tavo" < keys > out2 2> err2
    check "second tavo ($locale), $key: status" 1 "$?"
    check "second tavo ($locale), $key: message" \
      "$(want "tavo: Il file dir3.txt ${e_grave} in uso da un altro programma!\n")" "$(bytes err2)"
    check "second tavo ($locale), $key: dir3.txt untouched" "kept" "$(cat dir3.txt)"
    check "second tavo ($locale), $key: tavo.log untouched" "old log" "$(cat tavo.log)"
  done
  printf 1 >&7
  exec 7>&-
  wait "$first_pid"
  check "first tavo ($locale): status" 0 "$?"
  check "first tavo ($locale): its result" "b.txt" "$(tr -d '\r' < dir3.txt)"
  check "first tavo ($locale): nothing said" "" "$(cat err)"
  # Once the first has ended, the lock is free again.
  run 1
  check "after the first ($locale): a run of its own" "0 b.txt" "$rc $(tr -d '\r' < dir3.txt)"
done

# The overflow diagnostic goes to standard output, its degree sign in the locale's charset.
long=$(printf 'X%.0s' $(seq 99))
for c in "C.UTF-8|\xc2\xb0" "C|\xf8"; do
  IFS='|' read -r locale degree <<< "$c"
  fresh
  printf '%s\r\n' "$long" > dir.txt
  printf '1' > keys
  LC_ALL=$locale "${wrap[@]}" "$tavo" < keys > out 2> err
  check "overflow ($locale): status" 0 "$?"
  check "overflow ($locale): stdout" "$(want "1${degree}Overflow c=\n i=99")" "$(bytes out)"
done

summary
