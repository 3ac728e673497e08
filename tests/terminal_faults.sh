#!/usr/bin/env bash
# Faults on a real terminal (tmux): signals and Ctrl-Z while the comparison runs, a signal at the
# completion screen, the terminal going away with SIGHUP ignored, extreme window sizes, other
# terminals and locales. What tests/terminal.sh already covers (signals at the menu, Ctrl-Z at
# the menu, TERM unset, unknown or dumb, NO_COLOR) is not repeated.
set -u
tavo=$(realpath "$1")
source "$(dirname "${BASH_SOURCE[0]}")/tmux.sh"
readers=()
trap 'kill "${readers[@]}" 2>/dev/null; cleanup' EXIT

# complete FOLDER: the lists' results from an uninterrupted scripted run, in FOLDER/full.
complete() {
  mkdir "$1/full"
  cp "$1/dir.txt" "$1/dir2.txt" "$1/full/"
  (cd "$1/full" && printf 2 | "$tavo" > out)
}
# long_pass FOLDER: lists whose step log fills the pipe "tavo.log" many times over; the pass
# waits on it until the reader (see reader) is let go.
long_pass() {
  seq -f 'NOME%g.TXT' 1 1000 | sed 's/$/\r/' > "$1/dir.txt"
  seq -f 'nome%g.txt' 1 5 1000 | sed 's/$/\r/' > "$1/dir2.txt"
  complete "$1"
  mkfifo "$1/tavo.log"
}
# reader: reads the case's "tavo.log" into "captured" once the file "go" exists.
reader() {
  (cd "$d" && { until [ -e go ]; do sleep 0.02; done && exec cat; } < tavo.log > captured) &
  readers+=($!)
}
# writing PID: one of its threads blocked in a write to a pipe (the kernel's name for the wait
# varies; the log is written by a thread of its own).
writing() {
  local t
  for t in /proc/"$1"/task/*/wchan; do
    [[ $(cat "$t" 2>/dev/null) == *pipe_write ]] && return 0
  done
  return 1
}
# prefix_of FILE WHOLE [empty]: FILE holds the first bytes of WHOLE, at least one unless empty
# is given.
prefix_of() {
  local n
  n=$(stat -c %s "$1")
  [ "$n" -gt 0 ] || [ "${3:-}" == empty ] || return 1
  cmp -s -n "$n" "$1" "$2"
}

# A signal while the pass writes the log: the program ends at once with 128 + the signal and
# gives the terminal back. It does not stop to flush: what it had handed to the system is in
# the files, an exact beginning of the complete output; what its buffers held is lost.
for sig in INT TERM; do
  name="$sig in the pass"
  prepare=long_pass start "$with_pid"
  ok "$name: menu" within 5 top20_is "$s" "$menu"
  reader
  tm send-keys -t "$s" 2
  ok "$name: writing the log" within 5 writing "$(cat "$d/pid")"
  send_signal "$sig"
  given_back "$name" $((128 + $(kill -l "$sig")))
  touch "$d/go"
  wait "${readers[-1]}"
  ok "$name: the log so far, exact" prefix_of "$d/captured" "$d/full/tavo.log"
  ok "$name: dir3.txt so far, exact" prefix_of "$d/dir3.txt" "$d/full/dir3.txt" empty
  tm kill-session -t "$s"
done

# A signal at the completion screen: the files are complete and the diagnostics, held while the
# screen was up, follow it. A line of exactly 99 characters gives a diagnostic that holds a
# newline: it must not reach the screen before that either.
diagnostics_due() {
  {
    printf 'x%.0s' {1..99} && printf '\r\n'
    printf 'y%.0s' {1..120} && printf '\r\nB.TXT\r\n'
  } > "$1/dir.txt"
  complete "$1"
}
for sig in TERM INT; do
  name="$sig at the completion screen"
  prepare=diagnostics_due start "$with_pid"
  ok "$name: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" 2
  ok "$name: shown" within 5 shows "$s" "Confronto effettuato con successo file 'tavo.log' creato"
  ok "$name: no diagnostics on the screen" not shows "$s" "Overflow"
  send_signal "$sig"
  given_back "$name" $((128 + $(kill -l "$sig")))
  ok "$name: dir3.txt complete" cmp -s "$d/dir3.txt" "$d/full/dir3.txt"
  ok "$name: tavo.log complete" cmp -s "$d/tavo.log" "$d/full/tavo.log"
  ok "$name: diagnostics after the screen" like "$(rows "$s" | tr -d '\n')" \
    "MARK-BEFORE*$(tr -d '\n' < "$d/full/out")MARK-AFTER"
done

# The terminal going away while tavo waits, SIGHUP ignored: tavo notices by itself, within 2 s,
# and does not spin meanwhile.
cpu() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null; }
start "(trap '' HUP && exec $with_pid)"
ok "HUP ignored: menu" within 5 top20_is "$s" "$menu"
pid=$(cat "$d/pid")
tm kill-session -t "$s"
before=$(cpu "$pid")
sleep 0.3
after=$(cpu "$pid")
ok "HUP ignored: ends within 2 s" within 1.7 gone "$pid"
ok "HUP ignored: no CPU while it lingers" [ "$((${after:-${before:-0}} - ${before:-0}))" -le 3 ]

# Ctrl-Z while the pass writes the log: the shell gets a clean terminal; after fg the pass goes
# on and the completion screen is drawn whole.
prepare=long_pass in_shell "Ctrl-Z in the pass" "$with_pid"
ok "Ctrl-Z in the pass: menu" within 5 top20_is "$s" "$menu"
reader
tm send-keys -t "$s" 2
ok "Ctrl-Z in the pass: writing the log" within 5 writing "$(cat "$d/pid")"
suspend_and_fg "Ctrl-Z in the pass" "CONFRONTO DIRECTORY"
touch "$d/go"
ok "Ctrl-Z in the pass: completion screen after fg" within 5 top20_is "$s" \
  "$(frame "5=Confronto effettuato con successo file 'tavo.log' creato" \
    "7=Premere un tasto per uscire . . .")"
tm send-keys -t "$s" Enter
ok "Ctrl-Z in the pass: ends" within 5 has_file "$d/rc"
check "Ctrl-Z in the pass: status" 0 "$(status)"
wait "${readers[-1]}"
ok "Ctrl-Z in the pass: tavo.log complete" cmp -s "$d/captured" "$d/full/tavo.log"
ok "Ctrl-Z in the pass: dir3.txt complete" cmp -s "$d/dir3.txt" "$d/full/dir3.txt"
tm kill-session -t "$s"

# Extreme window sizes over the help screen: a window too small says so, in as many rows as it
# needs and always with the size needed; a large window shows the screen at the top left; back
# at 80x25 the screen is as it was.
start tavo
ok "sizes: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" '?'
ok "sizes: help" within 5 shows "$s" "Premere un tasto per tornare al menu"
help=$(rows "$s")
all_rows_are() { [ "$(rows "$s")" == "$1" ]; }
# The rows shown, the blank ones at the end left out.
text_is() { [ "$(rows "$s" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')" == "$1" ]; }
sizes=(
  "40x10|Finestra troppo piccola: servono almeno
79x20"
  "30x5|Finestra troppo piccola:
servono almeno 79x20"
  "12x3|Servono
79x20"
  "4x4|79x
20"
  "200x60|"
  "80x25|"
)
for size in "${sizes[@]}"; do
  IFS='|' read -r -d '' dims notice <<< "$size"
  notice=${notice%$'\n'}
  tm resize-window -t "$s" -x "${dims%x*}" -y "${dims#*x}"
  if [ -n "$notice" ]; then
    ok "$dims: too small, with the size" within 5 text_is "$notice"
  else
    ok "$dims: the help screen at the top left, alone" within 5 all_rows_are "$help"
  fi
done
tm send-keys -t "$s" x
ok "sizes: the menu after" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" Escape
ok "sizes: ESC ends" within 5 has_file "$d/rc"
check "sizes: status" 1 "$(status)"

# Once tavo is gone the whole window scrolls, whatever size curses would have taken first: a
# terminal description's lines# (24) in a taller window, or the 500 rows a side that tavo works
# at in a window taller still.
# TERM | rows
regions=("tmux-256color|40" "vt100|25" "tmux-256color|520")
for region in "${regions[@]}"; do
  IFS='|' read -r term rows <<< "$region"
  name="scroll region, $term in $rows rows"
  if ! infocmp "$term" >/dev/null 2>&1; then continue; fi
  height=$rows in_shell "$name" "TERM=$term tavo; echo GONE"
  ok "$name: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" Escape
  ok "$name: ends" within 5 shows "$s" GONE
  scrolls_whole "$name"
  tm kill-session -t "$s"
done

# Other terminals and locales, and standard input that is no terminal.
# name | command | keys | status | the top 20 rows before the keys
# Without UTF-8 the pane holds the frame as the letters of the line-drawing set, and à as a.
default_term=$(tm show-options -gv default-terminal)
line_drawing_menu=$(sed 'y/═║╔╗╚╝╠╣à/qxlkmjtua/' <<< "$menu")
variants=(
  "LANG=C: the frame in line drawing|LANG=C LC_ALL=C tavo|Escape|1|$line_drawing_menu"
  "TERM=vt100: a whole run|TERM=vt100 tavo|1 Enter|0|$menu"
  "TERM=linux, no size in its description: a whole run|TERM=linux tavo|1 Enter|0|$menu"
  "TERM=putty, no size in its description: a whole run|TERM=putty tavo|1 Enter|0|$menu"
  "no descriptor for the description: said|(ulimit -n 8; tavo)||2|MARK-BEFORE
tavo: troppi file aperti (descrizione del terminale '$default_term')
MARK-AFTER"
  "no descriptor for the wake pipe: said|(ulimit -n 4; tavo)||2|MARK-BEFORE
tavo: troppi file aperti (pipe dei segnali)
MARK-AFTER"
  "stdin /dev/null: scripted, nothing drawn, said|tavo < /dev/null||1|MARK-BEFORE
tavo: nessun tasto sullo standard input: fine come con ESC
MARK-AFTER"
)
for variant in "${variants[@]}"; do
  IFS='|' read -r -d '' name command keys code screen <<< "$variant"
  screen=${screen%$'\n'}
  start "$command"
  ok "$name: screen" within 5 top20_is "$s" "$screen"
  press "$name" $keys
  ok "$name: ends" within 5 has_file "$d/rc"
  check "$name: status" "$code" "$(status)"
  ok "$name: modes restored" cmp -s "$d/before" "$d/after"
  tm kill-session -t "$s"
done

# A FIFO as a list or as the result, with nobody at its other end: its open would wait, so it
# is opened only once chosen; the menu is shown meanwhile and ESC ends as always.
list_fifo() { rm "$1/dir.txt" && mkfifo "$1/dir.txt"; }
result_fifo() { mkfifo "$1/dir3.txt"; }
for fifo in list_fifo result_fifo; do
  name="$fifo with nobody at its other end"
  prepare=$fifo start tavo
  ok "$name: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" Escape
  given_back "$name" 1
  tm kill-session -t "$s"
done

# A temporary folder named with a control sequence and a letter outside ASCII: the error screen
# and the line left on standard error show the letter, and '?' for the control characters,
# which never reach the terminal (the sequence would set the window's title).
sorted_small() {
  seq -f 'Documento_%g.TXT' 1 3 240000 | sed 's/$/\r/' > "$1/dir.txt"
  seq -f 'documento_%g.txt' 1 2 240000 | sed 's/$/\r/' > "$1/dir2.txt"
}
said="Errore nella cartella temporanea /no/?]2;TT9?/niccolò!"
prepare=sorted_small start \
  "TMPDIR=\$'/no/\\e]2;TT9\\a/niccol\\303\\262' TAVO_MEMORIA_PROVA=9000000 tavo"
ok "odd temporary folder: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 1
ok "odd temporary folder: error screen" within 10 top20_is "$s" "$(frame "5=$(pad "$said" 55)" \
  "7=$(pad 'Premere un tasto per uscire . . .' 55)")"
tm send-keys -t "$s" x
given_back "odd temporary folder" 1
ok "odd temporary folder: its message left" shows "$s" "tavo: $said"
ok "odd temporary folder: the title untouched" not like \
  "$(tm display-message -p -t "$s" '#{pane_title}')" "*TT9*"
tm kill-session -t "$s"

# signal_in_pass NAME PREPARE ENV WHEN SIG: tavo with the variables ENV on the lists that
# PREPARE makes; choice 1, then SIG once WHEN holds. It ends with 128 + SIG, the terminal back.
signal_in_pass() {
  prepare=$2 start "$3 $with_pid"
  ok "$1: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" 1
  ok "$1: $4" within 10 "$4"
  send_signal "$5"
  given_back "$1, $5" $((128 + $(kill -l "$5")))
}

# A long pass shows its progress on row 22 once it has run for a second, and Ctrl-C still ends
# it at once. The second list is read again for every name (the budget of the tests lowered).
slow_lists() {
  seq -f 'NOME%g.TXT' 1 4000 | sed 's/$/\r/' > "$1/dir.txt"
  seq -f 'nome%g.txt' 1 2 120000 | sed 's/$/\r/' > "$1/dir2.txt"
}
progress_shown() { like "$(row "$s" 22)" '  Confronto in corso: *[0-9] nomi ([0-9]*%)'; }
signal_in_pass progress slow_lists TAVO_MEMORIA_PROVA=1000 progress_shown INT
tm kill-session -t "$s"
# At 80x21 the panel fits but row 22 does not exist: the progress takes the window's last row,
# and the completion screen leaves that row blank.
shorter_slow_lists() {
  slow_lists "$1"
  seq -f 'NOME%g.TXT' 1 2000 | sed 's/$/\r/' > "$1/dir.txt"
}
progress_on_21() { like "$(row "$s" 21)" '  Confronto in corso: *[0-9] nomi ([0-9]*%)'; }
prepare=shorter_slow_lists height=21 start "TAVO_MEMORIA_PROVA=1000 tavo"
ok "progress at 80x21: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 1
ok "progress at 80x21: on the last row" within 10 progress_on_21
ok "progress at 80x21: completion screen" within 60 top20_is "$s" "$(frame \
  "5=Confronto effettuato con successo" "7=Premere un tasto per uscire . . .")"
check "progress at 80x21: the last row blank again" "" "$(row "$s" 21)"
tm send-keys -t "$s" Enter
given_back "progress at 80x21" 0
tm kill-session -t "$s"
# In scripted mode nothing is drawn: standard output holds no progress.
prepare=slow_lists start "printf 1 | TAVO_MEMORIA_PROVA=1000 timeout -s INT 3 \"\$TAVO\" > out"
ok "progress, scripted: stopped" within 10 has_file "$d/rc"
ok "progress, scripted: nothing drawn" not grep -q "Confronto in corso" "$d/out"
tm kill-session -t "$s"

# SIGTERM while the lists are sorted through temporary files: the terminal back, no temporary
# file left (they have no name from the start).
sorted_lists() {
  seq -f 'Documento_%g.TXT' 1 700000 | sed 's/$/\r/' > "$1/dir.txt"
  seq -f 'documento_%g.txt' 1 2 1400000 | sed 's/$/\r/' > "$1/dir2.txt"
  mkdir "$1/tmp"
}
temporary_open() { ls -l "/proc/$(cat "$d/pid")/fd" 2>/dev/null | grep -q "$d/tmp"; }
signal_in_pass "sorted outside" sorted_lists \
  "TMPDIR=$root/case$((n + 1))/tmp TAVO_MEMORIA_PROVA=9000000" temporary_open TERM
check "sorted outside: nothing left in the folder" "" "$(ls -A "$d/tmp")"
tm kill-session -t "$s"

summary
