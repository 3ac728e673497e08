# Faults: a group of tests/faults.sh, which sources it after its helpers.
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
