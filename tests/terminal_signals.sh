#!/usr/bin/env bash
# Signals, window sizes and held output on a real terminal (tmux): every signal that would end
# tavo gives the terminal back first, a file past its size limit is a write error, huge sizes
# cost bounded memory, held diagnostics stay bounded, and a long computation that presents its
# progress with show() still answers resizes, Ctrl-Z and Ctrl-C.
#
#   terminal_signals.sh TAVO AVANZAMENTO GENLISTS
set -u
tavo=$(realpath "$1")
avanzamento=$(realpath "$2")
genlists=$(realpath "$3")
source "$(dirname "${BASH_SOURCE[0]}")/tmux.sh"

# A pane command that notes the pid of PROGRAM in "pid", then runs it.
pid_of() { echo 'bash -c '"'"'echo $$ > pid; exec "$0"'"'"' '"$1"; }
pid() { cat "$d/pid"; }
number() { kill -l "$1"; }
# peak_kb PID: the most memory the process has held, in kB.
peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status" 2>/dev/null; }
under_mb() { local kb; kb=$(peak_kb "$1"); [ -n "$kb" ] && [ "$kb" -lt $(($2 * 1024)) ]; }
# rss_under PID MB: the memory the process holds now is under MB.
rss_under() {
  local kb
  kb=$(awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null)
  [ -n "$kb" ] && [ "$kb" -lt $(($2 * 1024)) ]
}
alive() { kill -0 "$1" 2>/dev/null && [ "$(awk '{ print $3 }' "/proc/$1/stat")" != Z ]; }
# busy PID: running on the processor, not waiting.
busy() { [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" == R ]; }

# Signals that end the program by default, sent at the menu: status 128 + the signal, and the
# terminal as it was.
for sig in USR1 USR2 ALRM VTALRM PROF XCPU TRAP SYS STKFLT PWR IO RTMIN RTMIN+5 RTMAX; do
  start "$with_pid"
  ok "$sig at the menu: menu" within 5 top20_is "$s" "$menu"
  send_signal "$sig"
  given_back "$sig at the menu" $((128 + $(number "$sig")))
  tm kill-session -t "$s"
done

# Signals ignored by whoever started tavo stay ignored, and so is SIGXFSZ always: the menu
# stays, and ESC ends the run as usual.
for variant in "XFSZ|$with_pid" "USR1|trap '' USR1; $with_pid" "ALRM|trap '' ALRM; $with_pid" \
  "RTMIN+2|trap '' RTMIN+2; $with_pid"; do
  IFS='|' read -r sig command <<< "$variant"
  start "$command"
  ok "$sig ignored: menu" within 5 top20_is "$s" "$menu"
  send_signal "$sig"
  sleep 0.3
  ok "$sig ignored: still running" alive "$(pid)"
  ok "$sig ignored: menu still" top20_is "$s" "$menu"
  tm send-keys -t "$s" Escape
  given_back "$sig ignored" 1
  tm kill-session -t "$s"
done

# A file past the size limit (ulimit -f, in kB): its write fails and the error screen says
# which one, status 1. Held diagnostics that cannot be spilled count as lost output.
names() { seq -f "$1%g.TXT" 1 "$2" | sed 's/$/\r/'; }
big_log() { names NOME 300 > "$1/dir.txt" && names ALTRO 300 > "$1/dir2.txt"; }
big_result() { names "NOME_LUNGO_DI_UN_ELENCO_" 3000 > "$1/dir.txt"; }
long_names() {
  local x
  x=$(printf 'x%.0s' {1..120})
  names NOME 300 > "$1/dir.txt"
  names "$x" 300 > "$1/dir2.txt"
}
# name | prepare | limit | choice | message
limits=(
  "the log|big_log|64|2|Errore di scrittura sul file tavo.log!"
  "the result|big_result|16|1|Errore di scrittura sul file dir3.txt!"
  "held diagnostics|long_names|256|1|Errore di scrittura sull'uscita standard!"
)
for variant in "${limits[@]}"; do
  IFS='|' read -r name prep limit choice message <<< "$variant"
  prepare=$prep start "mkdir tmp; export TMPDIR=\$PWD/tmp; ulimit -f $limit; tavo"
  ok "ulimit, $name: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" "$choice"
  ok "ulimit, $name: says so" within 10 shows "$s" "$message"
  tm send-keys -t "$s" x
  given_back "ulimit, $name" 1
  ok "ulimit, $name: the spill file is gone" not like "$(ls -A "$d/tmp")" "?*"
  tm kill-session -t "$s"
  # The same run from a script: the message on standard error.
  mkdir "$d/scripted"
  cp "$d/dir.txt" "$d/dir2.txt" "$d/scripted/"
  $prep "$d/scripted"
  (cd "$d/scripted" && printf '%s' "$choice" | (ulimit -f "$limit" && exec "$tavo") > out 2> err)
  check "ulimit, $name, scripted: status" 1 "$?"
  if [ "$prep" != long_names ]; then  # a redirected standard output holds nothing back
    ok "ulimit, $name, scripted: says so" grep -qF "$message" "$d/scripted/err"
  fi
done

# Huge window sizes told to the terminal, then SIGWINCH: no crash, bounded memory, and back at
# 80x25 the menu whole.
start "$with_pid"
ok "huge sizes: menu" within 5 top20_is "$s" "$menu"
tty=$(tm display-message -p -t "$s" '#{pane_tty}')
for size in 32768x80 65535x80 25x65535 40000x40000 20000x20000; do
  stty -F "$tty" rows "${size%x*}" cols "${size#*x}"
  kill -WINCH "$(pid)"
  sleep 0.3
  ok "$size: still running" alive "$(pid)"
  ok "$size: memory bounded" under_mb "$(pid)" 200
done
stty -F "$tty" rows 25 cols 80
kill -WINCH "$(pid)"
ok "huge sizes: the menu again" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" Escape
given_back "huge sizes" 1
tm kill-session -t "$s"

# LINES and COLUMNS left huge in the environment: the window's own size is used, from the start.
start "LINES=20000 COLUMNS=20000 $with_pid"
ok "LINES/COLUMNS huge: menu" within 5 top20_is "$s" "$menu"
ok "LINES/COLUMNS huge: memory bounded" under_mb "$(pid)" 100
tm send-keys -t "$s" Escape
given_back "LINES/COLUMNS huge" 1
tm kill-session -t "$s"

# Standard input left non-blocking by a parent: tavo still waits for keys.
nonblocking='python3 -c "import fcntl, os, sys
fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)
os.execv(sys.argv[1], sys.argv[1:])" "$TAVO"'
start "$nonblocking"
ok "stdin non-blocking: menu" within 5 top20_is "$s" "$menu"
sleep 0.3
ok "stdin non-blocking: still waiting" not has_file "$d/rc"
tm send-keys -t "$s" '?'
ok "stdin non-blocking: help" within 5 shows "$s" "Premere un tasto per tornare al menu"
tm send-keys -t "$s" x
ok "stdin non-blocking: menu again" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 1
ok "stdin non-blocking: completion" within 5 shows "$s" "Confronto effettuato con successo"
tm send-keys -t "$s" Enter
given_back "stdin non-blocking" 0
tm kill-session -t "$s"

# Held diagnostics without end ("dir.txt" is /dev/zero: a cut record and its diagnostic per 100
# bytes, each found in "dir2.txt"): memory stays bounded, the spill file has no name, and a
# signal still gives the terminal back.
zeros() { ln -sf /dev/zero "$1/dir.txt" && head -c 100 /dev/zero > "$1/dir2.txt"; }
prepare=zeros start "mkdir tmp; export TMPDIR=\$PWD/tmp; $with_pid"
ok "endless diagnostics: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 1
# The pass reads "dir.txt" in blocks of a few MiB; the diagnostics gather 100 MB a second or so,
# and should not stay in memory.
for t in 1 2 3; do
  sleep 1
  ok "endless diagnostics: running after $t s" alive "$(pid)"
  ok "endless diagnostics: memory bounded after $t s" rss_under "$(pid)" 64
done
ok "endless diagnostics: no spill file by name" not like "$(ls -A "$d/tmp")" "?*"
send_signal TERM
given_back "endless diagnostics" 143
tm kill-session -t "$s"

# after_screen PANE SHOWN: what the pane got after the alternate screen was left, up to the
# mark, less the escape sequences that leaving ends with (the whole scroll region among them);
# the terminal turned each newline into CR LF.
after_screen() {
  python3 - "$1" "$2" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
after = data.rsplit(b"\x1b[?1049l", 1)[-1].split(b"MARK-AFTER")[0]
after = re.sub(rb"^(?:\r|\x1b\[[0-9;?]*[A-Za-z]|\x1b[78=>])*", b"", after)
open(sys.argv[2], "wb").write(after.replace(b"\r\n", b"\n"))
PY
}
# Held diagnostics of a finite run, more than is kept in memory: after the screen is gone they
# reach the terminal whole and in order, the same bytes as a run with standard output in a file.
# When they cannot be spilled to a file, the pass says so at once, and what was held until then
# (the memory's worth, at least a MiB) still follows the screen, an exact beginning, and then
# the error screen's message.
# name | how the spill file is given | status | message
spills=(
  "held diagnostics|mkdir tmp; export TMPDIR=\$PWD/tmp|0|Premere un tasto per uscire"
  "held diagnostics, TMPDIR missing|export TMPDIR=/nonexistent|1|Errore di scrittura sull'uscita standard!"
  "held diagnostics, spill past ulimit -f|mkdir tmp; export TMPDIR=\$PWD/tmp; ulimit -f 256|1|Errore di scrittura sull'uscita standard!"
)
for variant in "${spills[@]}"; do
  IFS='|' read -r name spill code message <<< "$variant"
  prepare=long_names start "until [ -e go ]; do sleep 0.02; done; $spill; tavo"
  mkdir "$d/full"
  long_names "$d/full"
  (cd "$d/full" && printf 1 | "$tavo" > out)
  tm pipe-pane -t "$s" "cat > '$d/pane'"
  touch "$d/go"
  ok "$name: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" 1
  ok "$name: says so" within 10 shows "$s" "$message"
  ok "$name: not on the screen" not shows "$s" "Overflow"
  tm send-keys -t "$s" Enter
  given_back "$name" "$code"
  tm pipe-pane -t "$s"
  after_screen "$d/pane" "$d/shown"
  ok "$name: more than a MiB" [ "$(stat -c %s "$d/full/out")" -gt 1100000 ]
  if [ "$code" == 0 ]; then
    ok "$name: the same bytes" cmp -s "$d/shown" "$d/full/out"
  else
    # The error screen's message comes last, on standard error, once the screen is gone.
    said="tavo: $message"
    check "$name: the message after them" "$said" "$(tail -c $((${#said} + 1)) "$d/shown")"
    truncate -s -$((${#said} + 1)) "$d/shown"
    ok "$name: the first MiB at least" [ "$(stat -c %s "$d/shown")" -ge 1048576 ]
    ok "$name: an exact beginning" cmp -s -n "$(stat -c %s "$d/shown")" "$d/shown" "$d/full/out"
  fi
  if [ "$code" == 0 ]; then
    ok "$name: dir3.txt" cmp -s "$d/dir3.txt" "$d/full/dir3.txt"
  else
    ok "$name: dir3.txt empty, as no result" [ ! -s "$d/dir3.txt" ]
  fi
  tm kill-session -t "$s"
done

# A long pass that computes (the log goes to /dev/null): signals end it at once, terminal given
# back; Ctrl-Z gives the shell a clean terminal and fg lets it go on.
long_pass() {
  (cd "$1" && "$genlists" 50000 dir.txt dir2.txt 1 > /dev/null)
  ln -sf /dev/null "$1/tavo.log"
}
for sig in INT USR1 RTMIN+1 TERM; do
  name="$sig in a long pass"
  prepare=long_pass start "$with_pid"
  ok "$name: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" 2
  ok "$name: computing" within 5 busy "$(pid)"
  send_signal "$sig"
  given_back "$name" $((128 + $(number "$sig")))
  tm kill-session -t "$s"
done

prepare=long_pass in_shell "Ctrl-Z in a long pass" "$with_pid"
ok "Ctrl-Z in a long pass: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 2
ok "Ctrl-Z in a long pass: computing" within 5 busy "$(pid)"
suspend_and_fg "Ctrl-Z in a long pass" "CONFRONTO DIRECTORY"
ok "Ctrl-Z in a long pass: computing after fg" within 5 busy "$(pid)"
tm send-keys -t "$s" C-c
given_back "Ctrl-C after fg in a long pass" 130
tm kill-session -t "$s"

# Keys pressed during a long pass (choice 2, the log thrown away) do not dismiss the
# completion screen: it stays until a key is pressed while it is shown.
pass_of_seconds() {
  (cd "$1" && "$genlists" 12000 dir.txt dir2.txt 1 > /dev/null)
  ln -sf /dev/null "$1/tavo.log"
}
done_log=$(frame "5=Confronto effettuato con successo file 'tavo.log' creato" \
  "7=Premere un tasto per uscire . . .")
prepare=pass_of_seconds start "$with_pid"
ok "keys in a pass: menu" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" 2
ok "keys in a pass: computing" within 5 busy "$(pid)"
tm send-keys -t "$s" 1 2 Up Escape Enter x
ok "keys in a pass: completion screen" within 60 top20_is "$s" "$done_log"
sleep 0.3
ok "keys in a pass: still shown" top20_is "$s" "$done_log"
check "keys in a pass: still running" "" "$(status)"
tm send-keys -t "$s" Enter
given_back "keys in a pass" 0
tm kill-session -t "$s"

# show() while computing, never reading a key: the progress line appears and moves; resizes,
# Ctrl-Z and fg redraw at once; signals end it with the terminal given back.
avz="$(pid_of "$avanzamento")"
progress() { row "$s" 22 | sed -n 's/^passo \([0-9]*\)$/\1/p'; }
moving() {
  local a b
  a=$(progress)
  sleep 0.3
  b=$(progress)
  [ -n "$a" ] && [ -n "$b" ] && [ "$b" -gt "$a" ]
}
drawn() { [ "$(row "$s" 2)" == "  AVANZAMENTO" ] && [ -n "$(progress)" ]; }
start "$avz"
ok "show: drawn without a key" within 5 drawn
ok "show: the progress moves" within 5 moving
# Each step sends what changed, not the screen again: a few bytes, where the whole screen is
# some 2,000.
tm pipe-pane -t "$s" "cat > '$d/steps'"
first=$(progress)
sleep 1
last=$(progress)
tm pipe-pane -t "$s"
ok "show: steps shown" [ "$((last - first))" -ge 3 ]
ok "show: only what changed is sent" [ "$(stat -c %s "$d/steps")" -le $(((last - first + 1) * 100)) ]
tm resize-window -t "$s" -x 40 -y 10
ok "show: too small" within 5 shows "$s" "Finestra troppo piccola: servono almeno"
tm resize-window -t "$s" -x 80 -y 25
ok "show: redrawn after the resize" within 5 drawn
touch "$d/basta"
ok "show: done" within 5 shows "$s" "fatto"
tm send-keys -t "$s" x
given_back "show: a key at the end" 0
tm kill-session -t "$s"

for sig in INT USR2 TERM; do
  start "$avz"
  ok "show, $sig: drawn" within 5 drawn
  send_signal "$sig"
  given_back "show, $sig while computing" $((128 + $(number "$sig")))
  tm kill-session -t "$s"
done

in_shell "show, Ctrl-Z" "$avz"
ok "show, Ctrl-Z: drawn" within 5 drawn
suspend_and_fg "show, Ctrl-Z" "AVANZAMENTO"
ok "show, fg: redrawn without a key" within 5 drawn
ok "show, fg: the progress moves" within 5 moving
tm send-keys -t "$s" C-c
given_back "show, Ctrl-C after fg" 130
tm kill-session -t "$s"

summary
