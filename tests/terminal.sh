#!/usr/bin/env bash
# End-to-end tests of tavo on a real terminal: each case runs it in a tmux pane of its own
# tmux server, drives it with keys and signals and reads the pane back.
#
#   terminal.sh TAVO GENLISTS
set -u
tavo=$(realpath "$1")
genlists=$(realpath "$2")
source "$(dirname "${BASH_SOURCE[0]}")/tmux.sh"
# screen_like PATTERN: the pane's rows, joined, match the pattern.
screen_like() { like "$(rows "$s" | tr -d '\n')" "$1"; }
# error_screen NAME KEY MESSAGE: KEY at the menu gives the error screen of MESSAGE; any key ends
# the run with status 1, and the message stays behind in the shell's screen (standard error).
error_screen() {
  ok "$1: menu" within 5 top20_is "$s" "$menu"
  tm send-keys -t "$s" "$2"
  ok "$1: error screen" within 5 top20_is "$s" "$(frame "5=$(pad "$3" 55)" \
    "7=$(pad 'Premere un tasto per uscire . . .' 55)")"
  tm send-keys -t "$s" x
  ok "$1: ends" within 5 has_file "$d/rc"
  check "$1: status" 1 "$(status)"
  ok "$1: its message in the shell's screen" within 5 screen_like \
    "MARK-BEFORE*tavo: $3*MARK-AFTER"
}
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

# A missing "dir.txt": its error screen over the menu, status 1, its message left behind.
start tavo
rm "$d/dir.txt"
error_screen "missing dir.txt" 1 'Impossibile aprire il file dir.txt!'
check "missing dir.txt: dir3.txt created and empty" "" "$(cat "$d/dir3.txt")"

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

# What the terminal sends on its own is no key: mouse reports (SGR, X10, urxvt), a DCS reply
# and OSC colour replies, each written to the pane's input with '?' right after it. The help
# key is not lost, nothing ran, and ESC still quits with 1. xterm-256color names the SGR mouse
# prefix (curses reports it as a mouse key), tmux-256color the X10 one.
for term in xterm-256color tmux-256color; do
  infocmp "$term" >/dev/null 2>&1 || continue
  for reply in "SGR mouse|1b 5b 3c 30 3b 31 30 3b 31 30 4d" "SGR release|1b 5b 3c 30 3b 31 32 3b 32 31 6d" \
    "X10 mouse|1b 5b 4d 20 31 32" "urxvt mouse|1b 5b 33 32 3b 31 30 3b 31 30 4d" \
    "DCS reply|1b 50 31 24 72 30 6d 1b 5c" \
    "OSC reply, BEL|1b 5d 31 31 3b 72 67 62 3a 30 30 30 30 2f 30 30 30 30 2f 30 30 30 30 07" \
    "OSC reply, ST|1b 5d 31 31 3b 72 67 62 3a 30 30 30 30 2f 30 30 30 30 2f 30 30 30 30 1b 5c"; do
    IFS='|' read -r what hex <<< "$reply"
    name="$term, $what"
    start "TERM=$term tavo"
    ok "$name: menu" within 5 top20_is "$s" "$menu"
    # shellcheck disable=SC2086
    tm send-keys -t "$s" -H $hex 3f
    ok "$name: the key after it" within 5 shows "$s" "Premere un tasto per tornare al menu"
    check "$name: still running" "" "$(status)"
    check "$name: nothing compared" "" "$(cat "$d/dir3.txt")"
    tm send-keys -t "$s" x
    ok "$name: menu again" within 5 top20_is "$s" "$menu"
    tm send-keys -t "$s" Escape
    ok "$name: ESC ends the run" within 5 has_file "$d/rc"
    check "$name: ESC status" 1 "$(status)"
    tm kill-session -t "$s"
  done
done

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

# A paste at the menu is no key, and none of it reaches the shell behind tavo: '?' after it
# shows the help screen, and no line of it runs once tavo has ended.
in_shell "paste" '"$TAVO"; echo MARK-AFTER'
ok "paste: menu" within 5 top20_is "$s" "$menu"
tm set-buffer -b paste $'echo 1 hello\rtouch pasted\r'
tm paste-buffer -p -d -b paste -t "$s"
sleep 0.3
ok "paste: the menu still" top20_is "$s" "$menu"
tm send-keys -t "$s" '?'
ok "paste: the key after it" within 5 shows "$s" "Premere un tasto per tornare al menu"
tm send-keys -t "$s" x
ok "paste: menu again" within 5 top20_is "$s" "$menu"
tm send-keys -t "$s" Escape
ok "paste: ends" within 5 shows "$s" "MARK-AFTER"
tm send-keys -t "$s" -l 'echo DONE'
tm send-keys -t "$s" Enter
ok "paste: the shell goes on" within 5 shows "$s" "DONE"
ok "paste: no line of it ran" not test -e "$d/pasted"
ok "paste: nothing of it in the shell" not shows "$s" "hello"
tm kill-session -t "$s"

# A held-down '1' (many at once): the first chooses, the completion screen drops the rest and
# waits; the next repeat ends tavo, none of them is left at the shell's prompt, and the repeats
# that come after tavo has ended reach the shell as they should.
in_shell "held-down 1" '"$TAVO"; echo MARK-AFTER'
ok "held-down 1: menu" within 5 top20_is "$s" "$menu"
done_screen=$(frame "5=Confronto effettuato con successo" "7=Premere un tasto per uscire . . .")
tm send-keys -t "$s" -l '1111111111111111'
ok "held-down 1: completion screen" within 5 top20_is "$s" "$done_screen"
sleep 0.3
ok "held-down 1: still shown" top20_is "$s" "$done_screen"
tm send-keys -t "$s" 1
ok "held-down 1: ends" within 5 shows "$s" "MARK-AFTER"
last_row() { rows "$s" | sed '/^$/d' | tail -n 1; }
prompt_after_mark() { like "$(rows "$s" | tr -d '\n')" '*MARK-AFTER$*'; }
ok "held-down 1: the prompt" within 5 prompt_after_mark
sleep 0.3
check "held-down 1: nothing at the prompt" '$' "$(last_row)"
tm send-keys -t "$s" -l '11'
prompt_has_repeats() { [ "$(last_row)" == '$ 11' ]; }
ok "held-down 1: later repeats reach the shell" within 5 prompt_has_repeats
tm kill-session -t "$s"

# --help and --version at a terminal: their lines in the shell's screen, status 0; an argument
# that is not valid: its message there, status 2. No menu, no file made, the modes as before.
for c in "--help|0|Uso: tavo [-h | --help | -V | --version]" \
  "--version|0|tavo (CONFRONTO DIRECTORY) 1.1.0" "--hlep|2|tavo: argomento non valido: --hlep"; do
  IFS='|' read -r option code first <<< "$c"
  start "tavo $option"
  ok "$option at a terminal: ends" within 5 has_file "$d/rc"
  check "$option at a terminal: status" "$code" "$(status)"
  ok "$option at a terminal: its first line" shows "$s" "$first"
  ok "$option at a terminal: no menu" not shows "$s" "Scegliere fra le opzioni"
  ok "$option at a terminal: no dir3.txt" not test -e "$d/dir3.txt"
  ok "$option at a terminal: modes as before" cmp -s "$d/before" "$d/after"
  tm kill-session -t "$s"
done

# Two tavo in one folder. The first (scripted) is in its pass, its second list a pipe written
# halfway, when the second starts at the terminal: the second shows its error screen after the
# choice, writes no log and leaves its message in the shell's screen; the first then ends with
# the result that a run alone gives.
first_tavo() {
  (cd "$1" && "$genlists" 200000 dir.txt dir2.txt 1 > /dev/null && mkdir alone &&
    cp dir.txt dir2.txt alone && cd alone && printf 1 | "$tavo" > /dev/null)
  mv "$1/dir2.txt" "$1/list2"
  mkfifo "$1/dir2.txt"
  (cd "$1" && printf 1 | exec "$tavo" > /dev/null 2> first.err) &
  first=$!
  exec 7> "$1/dir2.txt"
  head -c 3000000 "$1/list2" >&7
}
prepare=first_tavo start tavo
error_screen "second tavo" 2 'Il file dir3.txt è in uso da un altro programma!'
ok "second tavo: no log" not test -e "$d/tavo.log"
tail -c +3000001 "$d/list2" >&7
exec 7>&-
wait "$first"
check "first tavo: status" 0 "$?"
ok "first tavo: a result" has_file "$d/alone/dir3.txt"
ok "first tavo: the result of a run alone" cmp -s "$d/dir3.txt" "$d/alone/dir3.txt"
check "first tavo: nothing said" "" "$(cat "$d/first.err")"
tm kill-session -t "$s"

# Terminals without an alternate screen: the screen is cleared at the end, after ESC and after
# the completion screen, and the shell's output starts at the top.
for term in vt100 linux; do
  for keys in "Escape" "1 Enter"; do
    name="TERM=$term, $keys"
    start "TERM=$term tavo"
    ok "$name: menu" within 5 top20_is "$s" "$menu"
    press "$name" $keys
    ok "$name: ends" within 5 shows "$s" "MARK-AFTER"
    check "$name: the screen cleared" "MARK-AFTER" "$(rows "$s" | sed '/^$/d')"
    tm kill-session -t "$s"
  done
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
  start "$with_pid"
  ok "$sig: menu" within 5 top20_is "$s" "$menu"
  send_signal "$sig"
  given_back "$sig" $((128 + $(kill -l "$sig")))
  tm kill-session -t "$s"
done

# The terminal going away while tavo waits ends it at once.
start "$with_pid"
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
# A TERM that holds control characters is named with '?' for them: its line cannot act on the
# terminal, and stays one line.
start "env TERM=\$'x\\e]2;TT9\\a\\ny' \"\$TAVO\" 2> err"
ok "TERM with control characters: ends" within 5 has_file "$d/rc"
check "TERM with control characters: status" 2 "$(status)"
check "TERM with control characters: said" "tavo: terminale 'x?]2;TT9??y' sconosciuto" "$(cat "$d/err")"
tm kill-session -t "$s"

summary
