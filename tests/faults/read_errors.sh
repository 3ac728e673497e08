# Faults: a group of tests/faults.sh, which sources it after its helpers.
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

# A close that fails, as a network file system reports a write that it failed late: the error
# screen, status 1, and neither output keeps its bytes, whichever of the two failed.
if [ ${#wrap[@]} -eq 0 ] && [ "$sanitized" == no ]; then
  for output in dir3.txt tavo.log; do
    fresh
    big_lists
    printf 2 > keys
    env TAVO_GUASTO_CHIUSURA=$output LD_PRELOAD="$guasto" "$tavo_bin" < keys > out 2> err
    check "the close of $output fails: status" 1 "$?"
    check "the close of $output fails: stderr" "tavo: Errore di scrittura sul file $output!" \
      "$(cat err)"
    check "the close of $output fails: both empty" "" "$(empty dir3.txt; empty tavo.log)"
  done
fi
