# Faults: a group of tests/faults.sh, which sources it after its helpers.
# No thread can be started (a user at its process limit): every way does the work on one
# thread, with the same answer, status 0. Root alone can run tavo as a user with no other
# process: one of its own, since other groups run tavo as nobody meanwhile, and a process of
# nobody's would be over the limit. LeakSanitizer's check at exit needs a thread of its own: it
# is off for these runs.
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
      setpriv --reuid=65533 --regid=65533 --clear-groups -- "$root/tavo" < keys > out 2> err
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
