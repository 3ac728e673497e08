# Faults: a group of tests/faults.sh, which sources it after its helpers.
# Lists of about 1 MiB; each is used as the first list and as the second, the other one small.
gen_random() { "$riferimento" casuali 1 1048576; }
gen_random_read_whole() { "$riferimento" casuali 2 1048576 | tr -d '\377\032'; }
gen_nul() { head -c 1048576 /dev/zero; }
gen_ff() { head -c 1048576 /dev/zero | tr '\0' '\377'; }
gen_cr() { head -c 1048576 /dev/zero | tr '\0' '\r'; }
gen_one_line() { yes 'Nome.LUNGO-' | tr -d '\n' | head -c 1048576 && printf '\r\n'; }
gen_empty_lines() { yes $'\r' | head -n 1000000; }
small=$'A.TXT\r\nnome.lungo-\r\n\r\n\x01\x01X\r\nzz'
for kind in random random_read_whole nul ff cr one_line empty_lines; do
  "gen_$kind" > "$root/$kind.bin"
  for side in dir dir2; do
    for choice in 1 2; do
      name="$kind as $side.txt, choice $choice"
      fresh
      printf '%s' "$small" > dir.txt
      printf '%s' "$small" > dir2.txt
      cp "$root/$kind.bin" "$side.txt"
      want "$choice"
      printf "$choice" | tavo > out 2> err
      check "$name: status" 0 "$?"
      check "$name: stderr" "" "$(cat err)"
      check "$name: dir3.txt" same "$(same dir3.txt want/dir3.txt)"
      check "$name: diagnostics" same "$(same out want/out)"
      if [ "$choice" == 2 ]; then
        check "$name: tavo.log" same "$(same tavo.log want/tavo.log)"
      else
        check "$name: no tavo.log" no "$([ -e tavo.log ] && echo yes || echo no)"
      fi
    done
  done
  rm "$root/$kind.bin"
done
