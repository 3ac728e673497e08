# The tmux harness of the end-to-end tests on a real terminal; source it with tavo set to the
# program under test. Each case runs tavo in a tmux pane of its own tmux server, drives it with
# keys and signals and reads the pane back.
export LANG=C.UTF-8 LC_ALL=C.UTF-8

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
# gone PID: the process has ended; a zombie has too (when it is reaped is up to its parent).
gone() {
  ! kill -0 "$1" 2>/dev/null || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" == Z ]
}
not() { ! "$@"; }
like() { [[ $1 == $2 ]]; }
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
# start [-i] COMMAND: a new session, 80 columns by height rows (25 unless set), in a fresh folder with the two lists; the pane runs
# a script that marks the screen, notes the terminal modes, runs COMMAND (where "tavo" is the
# program under test), notes the modes again and then its status in rc (last, since the tests
# take rc to mean that everything is noted), then waits. With -i the
# pane is an interactive shell instead. Sets s (the session) and d (its folder). When the
# variable prepare names a command, it runs with the folder as its argument before the session
# starts.
start() {
  n=$((n + 1))
  s="case$n"
  d="$root/$s"
  mkdir "$d"
  printf 'A.TXT\r\nB.TXT\r\n' > "$d/dir.txt"
  printf 'a.txt\r\nc.txt\r\n' > "$d/dir2.txt"
  if [ -n "${prepare:-}" ]; then $prepare "$d"; fi
  cat > "$d/env.sh" <<EOF
export LANG=C.UTF-8 LC_ALL=C.UTF-8 PS1='\$ '
unset NO_COLOR ESCDELAY LINES COLUMNS
ulimit -c 0
cd "$d"
TAVO="$tavo"
tavo() { "\$TAVO" "\$@"; }
EOF
  if [ "$1" == "-i" ]; then
    tm new-session -d -s "$s" -x 80 -y "${height:-25}" "bash --norc --noprofile -i"
    tm send-keys -t "$s" -l "source '$d/env.sh'; clear"
    tm send-keys -t "$s" Enter
    return
  fi
  cat > "$d/run.sh" <<EOF
source "$d/env.sh"
stty -g > before
echo MARK-BEFORE
$1
rc=\$?
stty -g > after
echo \$rc > rc.new && mv rc.new rc
echo MARK-AFTER
exec sleep 100000
EOF
  tm new-session -d -s "$s" -x 80 -y "${height:-25}" "bash '$d/run.sh'"
}
status() { cat "$d/rc" 2>/dev/null; }
# A pane command that notes tavo's pid in "pid", then runs it.
with_pid='bash -c '"'"'echo $$ > pid; exec "$0"'"'"' "$TAVO"'
# send_signal SIG: Ctrl-C from the keyboard for INT, otherwise SIG sent to the noted pid.
send_signal() {
  if [ "$1" == INT ]; then tm send-keys -t "$s" C-c; else kill -s "$1" "$(cat "$d/pid")"; fi
}
# given_back NAME STATUS: the run ended with STATUS, and the terminal modes and the shell's screen
# are as before it.
given_back() {
  ok "$1: ends" within 5 has_file "$d/rc"
  check "$1: status" "$2" "$(status)"
  ok "$1: modes restored" cmp -s "$d/before" "$d/after"
  ok "$1: shell's screen back" within 5 shows "$s" "MARK-AFTER"
  ok "$1: no frame left" not shows "$s" "CONFRONTO DIRECTORY"
}

# in_shell NAME COMMAND: a case with an interactive shell (start -i) that notes the modes in
# "before" and runs COMMAND.
in_shell() {
  start -i
  ok "$1: shell" within 5 shows "$s" '$'
  tm send-keys -t "$s" -l "echo MARK-BEFORE; stty -g > before; $2"
  tm send-keys -t "$s" Enter
}
# scrolls_whole NAME: output in the shell scrolls the whole window, not a region that tavo
# left behind.
scrolls_whole() {
  local rows
  rows=$(tm display-message -p -t "$s" '#{pane_height}')
  tm send-keys -t "$s" -l "clear; seq -f 'S%g' 1 $((rows + 20)); echo WHOLE"
  tm send-keys -t "$s" Enter
  ok "$1: the whole window scrolls" within 5 last_rows_are "S$((rows + 20))
WHOLE
\$"
}
last_rows_are() { [ "$(rows "$s" | tail -n 3)" == "$1" ]; }
# suspend_and_fg NAME TEXT: Ctrl-Z gives the shell its screen without TEXT, its own modes and
# the whole window to scroll; then fg, noting the modes in "after" and then the status in rc once
# the command ends.
suspend_and_fg() {
  tm send-keys -t "$s" C-z
  ok "$1: stopped" within 5 shows "$s" "Stopped"
  ok "$1: nothing left while stopped" not shows "$s" "$2"
  scrolls_whole "$1: stopped"
  tm send-keys -t "$s" -l 'stty -g > stopped; fg; r=$?; stty -g > after; echo $r > rc; echo MARK-AFTER'
  tm send-keys -t "$s" Enter
  ok "$1: modes while stopped" within 5 cmp -s "$d/before" "$d/stopped"
}
# press NAME KEYS...: sends the keys one by one; after a choice (1 or 2) waits for the screen
# that ends the run, since keys typed before it is up are dropped.
press() {
  local name=$1 key
  shift
  for key in "$@"; do
    tm send-keys -t "$s" "$key"
    if [ "$key" == 1 ] || [ "$key" == 2 ]; then
      ok "$name: the screen after $key" within 10 shows "$s" "Premere un tasto per uscire"
    fi
  done
}
