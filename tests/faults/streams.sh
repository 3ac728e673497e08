# Faults: a group of tests/faults.sh, which sources it after its helpers.
# long_line: a line long enough for a diagnostic, at the end of dir.txt.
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
tavo < keys > out 2> err|1|tavo: Errore di scrittura sul file dir3.txt!|empty tavo.log"
  "tavo.log on a full disk|big_lists; want 2; ln -s /dev/full tavo.log|2|
tavo < keys > out 2> err|1|tavo: Errore di scrittura sul file tavo.log!|empty dir3.txt"
  "stdout on a full disk, diagnostics due|long_line; want 1|1|tavo < keys > /dev/full 2> err|1|
tavo: Errore di scrittura sull'uscita standard!|empty dir3.txt"
  "stdout closed, diagnostics due|long_line; want 1|1|tavo < keys >&- 2> err|1|
tavo: Errore di scrittura sull'uscita standard!|empty dir3.txt"
  "stdout a pipe with no reader, diagnostics due|long_line; want 1; no_reader|1|
tavo < keys >&5 2> err|1|tavo: Errore di scrittura sull'uscita standard!|empty dir3.txt"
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
