#!/usr/bin/env bash
# End-to-end tests of tavo on a real terminal: each case runs it in a tmux pane of its own
# tmux server, drives it with keys and signals and reads the pane back.
set -u
export LANG=C.UTF-8 LC_ALL=C.UTF-8

tavo=$(realpath "$1")
if ! command -v tmux >/dev/null; then
  echo "tmux is needed for these tests"
  echo "0 passed, 1 failed"
  exit 1
fi
root=$(mktemp -d)
server="tavo-e2e-$$"
tm() { tmux -L "$server" -f /dev/null "$@"; }
socket=""
cleanup() {
  tm kill-server 2>/dev/null
  [ -n "$socket" ] && rm -f "$socket"  # the server leaves it behind
  rm -rf "$root"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# ok NAME COMMAND...: passes when the command succeeds.
ok() {
  local name=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name"
  fi
}

# within SECONDS COMMAND...: runs the command every 20 ms until it succeeds; fails after the
# deadline.
within() {
  local deadline
  deadline=$(awk -v now="$EPOCHREALTIME" -v s="$1" 'BEGIN { printf "%.3f", now + s }')
  shift
  until "$@"; do
    if awk -v now="$EPOCHREALTIME" -v d="$deadline" 'BEGIN { exit !(now > d) }'; then
      return 1
    fi
    sleep 0.02
  done
}

# The rows of a pane, trailing blanks cut; -e keeps the colours as escape sequences.
rows() { tm capture-pane -p "${@:2}" -t "$1" | sed 's/ *$//'; }
# row SESSION N [-e]: one row.
row() { rows "$1" "${@:3}" | sed -n "$2p"; }
top20_is() { [ "$(rows "$1" | head -20)" == "$2" ]; }
shows() { rows "$1" | grep -qF -- "$2"; }
has_file() { [ -s "$1" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }
not() { ! "$@"; }
like() { [[ $1 == $2 ]]; }
# coloured SESSION ROW SGR WIDTH: the row has, from column 3, WIDTH cells after exactly the
# colour codes SGR, then other codes.
coloured() {
  local line prefix="║ $3" rest
  line=$(row "$1" "$2" -e)
  [[ $line == "$prefix"* ]] || return 1
  rest=${line#"$prefix"}
  rest=${rest%%$'\e'*}
  [ ${#rest} -eq "$4" ]
}

# pad TEXT WIDTH: TEXT and blanks up to WIDTH characters.
pad() {
  local s=$1
  while [ ${#s} -lt "$2" ]; do s+=" "; done
  printf '%s' "$s"
}
line77() { local s="" i; for ((i = 0; i < 77; i++)); do s+="$1"; done; printf '%s' "$s"; }

# frame ROW=TEXT...: the panel with the title and the texts at column 3 of their rows.
frame() {
  local -A text=()
  local arg r
  for arg in "$@"; do text[${arg%%=*}]=${arg#*=}; done
  printf '╔%s╗\n' "$(line77 ═)"
  printf '║%s║\n' "$(pad "$(pad '' 23)CONFRONTO DIRECTORY v1.1" 77)"
  printf '╠%s╣\n' "$(line77 ═)"
  for ((r = 4; r <= 19; r++)); do
    printf '║%s║\n' "$(pad " ${text[$r]:-}" 77)"
  done
  printf '╚%s╝' "$(line77 ═)"
}

menu=$(frame \
  "5=Il programma confronterà i file 'dir.txt' e 'dir2.txt'" \
  "7=Scegliere fra le opzioni" \
  "9=1.   Confronta e scrivi solo il risultato in 'dir3.txt'" \
  "11=2.   Crea un file log con i passi del confronto" \
  "13=?.   Per maggiori informazioni" \
  "15=ESC. Esci")

tm new-session -d -s base -x 80 -y 25 "exec sleep 100000"
socket=$(tm display-message -p -t base '#{socket_path}')
tm set -g escape-time 0
tm set -g status off
for t in tmux-256color screen-256color xterm-256color; do
  if infocmp "$t" >/dev/null 2>&1; then
    tm set -g default-terminal "$t"
    break
  fi
done

n=0
# start [-i] COMMAND: a new 80x25 session in a fresh folder with the two lists; the pane runs
# a script that marks the screen, notes the terminal modes, runs COMMAND (where "tavo" is the
# program under test), notes its status in rc and the modes again, then waits. With -i the
# pane is an interactive shell instead. Sets s (the session) and d (its folder).
start() {
  n=$((n + 1))
  s="case$n"
  d="$root/$s"
  mkdir "$d"
  printf 'A.TXT\r\nB.TXT\r\n' > "$d/dir.txt"
  printf 'a.txt\r\nc.txt\r\n' > "$d/dir2.txt"
  cat > "$d/env.sh" <<EOF
export LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='\$ '
unset NO_COLOR ESCDELAY LINES COLUMNS
ulimit -c 0
cd "$d"
TAVO="$tavo"
tavo() { "\$TAVO" "\$@"; }
EOF
  if [ "$1" == "-i" ]; then
    tm new-session -d -s "$s" -x 80 -y 25 "bash --norc --noprofile -i"
    tm send-keys -t "$s" -l "source '$d/env.sh'; clear"
    tm send-keys -t "$s" Enter
    return
  fi
  cat > "$d/run.sh" <<EOF
source "$d/env.sh"
stty -g > before
echo MARK-BEFORE
$1
echo \$? > rc.new && mv rc.new rc
stty -g > after
echo MARK-AFTER
exec sleep 100000
EOF
  tm new-session -d -s "$s" -x 80 -y 25 "bash '$d/run.sh'"
}
status() { cat "$d/rc" 2>/dev/null; }

# The menu, exactly.
start tavo
ok "menu shown" within 5 top20_is "$s" "$menu"
# The help screen over the menu, and its two colours.
tm send-keys -t "$s" '?'
ok "help shown" within 5 shows "$s" "Premere un tasto per tornare al menu . . ."
help_rows=$(rows "$s" | sed -n '7,12p;16p')
check "help texts" "$(printf '%s\n' \
  "║ Copiare nella directory del programma 'tavo.exe' i due file testo           ║" \
  "║ contenenti l'elenco dei file presenti nelle due directory da confrontare    ║" \
  "║ (creati con il programma 'lemrosta': dir.txt per la prima directory e       ║" \
  "║ 'dir2.txt' per la seconda. Il programma creerà un file 'dir3.txt'           ║" \
  "║ contenente l'elenco dei file presenti nella prima direcotry ma NON nella    ║" \
  "║ seconda.                                                                    ║" \
  "║ Premere un tasto per tornare al menu . . .                                  ║")" \
  "$help_rows"
# A coloured run: from column 3, 65 cells (row 5) or 57 (row 14), then the default colours.
# The normal text has no colour codes at all: attribute 7 is the terminal's own colours.
ok "help row 5 light green on green" coloured "$s" 5 $'\e[92m\e[42m' 65
ok "help row 14 light green on black" coloured "$s" 14 $'\e[92m\e[40m' 57
check "normal text in the default colours" "$(row "$s" 7)" "$(row "$s" 7 -e)"
tm send-keys -t "$s" x
ok "any key: the menu again" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" Escape
ok "ESC ends the run" within 5 has_file "$d/rc"
check "ESC status" 1 "$(status)"
ok "modes restored" cmp -s "$d/before" "$d/after"
ok "shell's screen back" within 5 shows "$s" "MARK-AFTER"
check "shell's screen as before" "$(printf 'MARK-BEFORE\nMARK-AFTER')" "$(rows "$s" | sed '/^$/d')"

# Choice 1, the completion screen and status 0.
start tavo
ok "menu before 1" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 1
ok "completion screen" within 5 top20_is "$s" "$(frame "5=Confronto effettuato con successo" \
  "7=Premere un tasto per uscire . . .")"
tm send-keys -t "$s" Enter
ok "completion ends the run" within 5 has_file "$d/rc"
check "completion status" 0 "$(status)"
check "result list" "b.txt" "$(tr -d '\r' < "$d/dir3.txt")"

# A missing "dir.txt": its error screen over the menu, status 1.
start tavo
rm "$d/dir.txt"
ok "menu before the missing list" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 1
ok "missing dir.txt: error screen" within 5 top20_is "$s" "$(frame \
  "5=$(pad 'Impossibile aprire il file dir.txt!' 55)" \
  "7=$(pad 'Premere un tasto per uscire . . .' 55)")"
tm send-keys -t "$s" x
ok "error screen ends the run" within 5 has_file "$d/rc"
check "error screen status" 1 "$(status)"
check "dir3.txt created and empty" "" "$(cat "$d/dir3.txt")"

# Extended keys: F5 gives 0 and 0x3F (the help key), Alt+N gives 0 and 0x31 (choice 1); an
# escape sequence the terminal does not know is dropped whole and is no ESC.
start tavo
ok "menu before keys" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" F5
ok "F5: help" within 5 shows "$s" "Premere un tasto per tornare al menu"
tm send-keys -t "$s" x
ok "back to the menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" -l $'\e[99~\e[5;9X\eO~'
tm send-keys -t "$s" '?'
ok "unknown sequences dropped" within 5 shows "$s" "Premere un tasto per tornare al menu"
check "unknown sequences are no ESC" "" "$(status)"
tm send-keys -t "$s" x
ok "menu before Alt+N" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" M-n
ok "Alt+N: choice 1" within 5 shows "$s" "Confronto effettuato con successo"
tm send-keys -t "$s" Escape
ok "key after Alt+N ends the run" within 5 has_file "$d/rc"
check "Alt+N status" 0 "$(status)"

# Colours on a terminal of 8 colours, and without colours.
for variant in "TERM=screen|"$'\e'"[1m"$'\e'"[32m"$'\e'"[42m|"$'\e'"[1m"$'\e'"[32m"$'\e'"[40m" \
  "NO_COLOR=1|"$'\e'"[1;7m|"$'\e'"[1m" "TERM=vt100|"$'\e'"[1;7m|"$'\e'"[1m"; do
  IFS='|' read -r envs on_green on_black <<< "$variant"
  start "$envs tavo"
  ok "$envs: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" '?'
  ok "$envs: help" within 5 shows "$s" "Premere un tasto per tornare al menu"
  ok "$envs: row 5" coloured "$s" 5 "$on_green" 65
  ok "$envs: row 14" coloured "$s" 14 "$on_black" 57
  check "$envs: row 7" "$(row "$s" 7)" "$(row "$s" 7 -e)"
  tm kill-session -t "$s"
done

# Resizing: 80x24 loses only row 25; too small a window says so; growing shows the menu.
start tavo
ok "menu before resize" within 5 top20_is "$s" "$menu"
tm resize-window -t "$s" -x 80 -y 24
ok "80x24: menu" within 5 top20_is "$s" "$menu"
tm resize-window -t "$s" -x 60 -y 15
ok "60x15: too small" within 5 shows "$s" "Finestra troppo piccola: servono almeno 79x20"
tm resize-window -t "$s" -x 80 -y 25
ok "80x25 again: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" Escape
ok "ESC after resizes" within 5 has_file "$d/rc"
check "status after resizes" 1 "$(status)"

# Signals: status 128 + the signal, the modes and the shell's screen given back. Ctrl-C comes
# from the keyboard; the others are sent to the pid.
for sig in INT TERM HUP QUIT SEGV ABRT; do
  start 'bash -c '"'"'echo $$ > pid; exec "$0"'"'"' "$TAVO"'
  ok "$sig: menu" within 5 top20_is "$s" "$menu"
  if [ "$sig" == INT ]; then tm send-keys -t "$s" C-c; else kill -s "$sig" "$(cat "$d/pid")"; fi
  ok "$sig: ends" within 5 has_file "$d/rc"
  check "$sig: status" $((128 + $(kill -l "$sig"))) "$(status)"
  ok "$sig: modes restored" cmp -s "$d/before" "$d/after"
  ok "$sig: shell's screen back" within 5 shows "$s" "MARK-AFTER"
  ok "$sig: no frame left" not shows "$s" "CONFRONTO DIRECTORY"
  tm kill-session -t "$s"
done

# The terminal going away while tavo waits ends it at once.
start 'bash -c '"'"'echo $$ > pid; exec "$0"'"'"' "$TAVO"'
ok "before kill-session: menu" within 5 top20_is "$s" "$menu"
pid=$(cat "$d/pid")
tm kill-session -t "$s"
ok "kill-session ends tavo within 2 s" within 2 gone "$pid"

# Ctrl-Z gives the shell a clean terminal; fg shows the whole screen again.
start -i
ok "shell ready" within 5 shows "$s" '$'
tm send-keys -t "$s" -l 'echo MARK-BEFORE; stty -g > before; "$TAVO"'
tm send-keys -t "$s" Enter
ok "menu before Ctrl-Z" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" C-z
ok "Ctrl-Z: stopped" within 5 shows "$s" "Stopped"
ok "Ctrl-Z: shell's screen" shows "$s" "MARK-BEFORE"
tm send-keys -t "$s" -l 'stty -g > stopped; clear'
tm send-keys -t "$s" Enter
ok "Ctrl-Z: modes noted" within 5 has_file "$d/stopped"
ok "Ctrl-Z: modes restored" cmp -s "$d/before" "$d/stopped"
tm send-keys -t "$s" -l 'fg; echo $? > rc'
tm send-keys -t "$s" Enter
ok "fg: whole menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" Escape
ok "ESC after fg" within 5 has_file "$d/rc"
check "status after fg" 1 "$(status)"
ok "after fg: shell's screen back" within 5 shows "$s" 'fg; echo $? > rc'
ok "after fg: no frame left" not shows "$s" "CONFRONTO DIRECTORY"

# Standard output redirected: the screen still goes to the terminal, nothing to the file.
start 'tavo > out.txt'
ok "redirected: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" Escape
ok "redirected: ends" within 5 has_file "$d/rc"
check "redirected: status" 1 "$(status)"
check "redirected: nothing in the file" "" "$(cat "$d/out.txt")"

# Diagnostics of an over-long record: after the screen is gone when standard output is the
# terminal, in the file at once otherwise.
long=$(printf 'x%.0s' {1..120})
for where in terminal file; do
  if [ "$where" == terminal ]; then start tavo; else start 'tavo > out.txt'; fi
  printf '%s\r\nB.TXT\r\n' "$long" > "$d/dir.txt"
  ok "diagnostics to $where: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" 1
  ok "diagnostics to $where: completion" within 5 shows "$s" "Premere un tasto per uscire"
  ok "diagnostics to $where: not on the screen" not shows "$s" "Overflow"
  tm send-keys -t "$s" Enter
  ok "diagnostics to $where: ends" within 5 has_file "$d/rc"
  if [ "$where" == terminal ]; then
    ok "diagnostics after the screen" within 5 shows "$s" "MARK-AFTER"
    ok "diagnostics between the marks" \
      like "$(rows "$s" | tr -d '\n')" 'MARK-BEFORE*1°Overflow*MARK-AFTER'
  else
    ok "diagnostics in the file" grep -q "1°Overflow" "$d/out.txt"
    ok "no screen bytes in the file" not grep -q $'\e' "$d/out.txt"
  fi
done

# No usable terminal: status 2 and one line on standard error, before anything is drawn.
for how in "env -u TERM" "env TERM=dumb" "env TERM=no-such-terminal" "setsid -w"; do
  start "$how \"\$TAVO\" 2> err"
  ok "$how: ends" within 5 has_file "$d/rc"
  check "$how: status" 2 "$(status)"
  check "$how: one line" 1 "$(wc -l < "$d/err")"
  ok "$how: says why" grep -q '^tavo: ' "$d/err"
  check "$how: nothing drawn" "$(printf 'MARK-BEFORE\nMARK-AFTER')" "$(rows "$s" | sed '/^$/d')"
  tm kill-session -t "$s"
done

summary
