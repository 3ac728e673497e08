#!/usr/bin/env bash
# `make run` as a new user meets it: a fresh clone of the given repository (its HEAD), driven in
# scripted mode. It builds tavo alone, runs it in one demo folder emptied at every run, and its
# closing lines say what the run did. Argument: the source folder. Skipped outside a git clone.
source "$(dirname "${BASH_SOURCE[0]}")/clone.sh"
demo=$root/tavo/build/demo

# make_run KEYS: `make run` with KEYS on standard input, as typed in a new shell; sets rc and out.
make_run() {
  out=$(printf '%b' "$1" | clean_make run JOBS=4 2>&1)
  rc=$?
}

make_run 2
check "choice 2: status" 0 "$rc"
[ "$rc" -eq 0 ] || echo "$out"
closing=$(printf '%s\n' "$out" | sed -n '/^tavo compared/,$p')
check "choice 2: closing lines" "tavo compared the demo lists: 4 names of dir.txt are missing from dir2.txt.
  lettera.doc
  relazione_2024.txt
  bilancio.xls
  note.txt
Result: $demo/dir3.txt
Step log: $demo/tavo.log
Demo folder: $demo" "$closing"
check "no directory chatter" 0 "$(grep -c 'ing directory' <<< "$out")"
check "no test binary built" "" "$(cd build && find . -name tavo_tests -o -name riferimento \
  -o -name genlists)"
# What make run built is enough to install: the man page is built with tavo.
out=$(cmake --install build --prefix "$root/prefix" 2>&1)
check "cmake --install after make run: status" 0 "$?"
check "cmake --install after make run: the man page" yes \
  "$([ -s "$root/prefix/share/man/man1/tavo.1.gz" ] && echo yes || echo "$out")"

make_run 1
check "choice 1: no step log named" "" "$(grep 'Step log' <<< "$out")"
check "choice 1: the old log is gone" no "$([ -e "$demo/tavo.log" ] && echo yes || echo no)"

# make says when tavo did not end with status 0, after the closing lines.
make_run '\033'
check "ESC: make fails" 2 "$rc"
check "ESC: closing lines" "tavo ended with status 1 (ESC or an error screen).
Demo folder: $demo" "$(sed -n '/^tavo ended/,/^Demo folder/p' <<< "$out")"
check "ESC: make names the status" 1 "$(grep -c '^make: \*\*\* \[.*run\] Error 1$' <<< "$out")"
check "ESC: dir3.txt empty" 0 "$(stat -c %s "$demo/dir3.txt")"

# The demo script on its own, with tavo's status passed on and said: a write that fails after
# the comparison (ulimit -f 0) claims no result; a signal is named.
tavo=$root/tavo/build/tavo
cat > "$root/full" <<EOF
#!/usr/bin/env bash
trap '' XFSZ
ulimit -f 0
exec "$tavo"
EOF
printf '#!/usr/bin/env bash\nkill -TERM $$\n' > "$root/killed"
chmod +x "$root/full" "$root/killed"
# name | program | key | status | the closing line about the run
runs=(
  "a write error|$root/full|1|1|tavo ended with status 1 (ESC or an error screen)."
  "a signal|$root/killed||143|tavo ended with status 143 (signal SIGTERM)."
)
for run in "${runs[@]}"; do
  IFS='|' read -r name program key code line <<< "$run"
  out=$(printf '%s' "$key" | bash examples/demo.sh "$program" "$demo" 2>&1)
  check "demo.sh, $name: status" "$code" "$?"
  check "demo.sh, $name: closing lines" "$line
Demo folder: $demo" "$(tail -2 <<< "$out")"
  check "demo.sh, $name: no result claimed" 0 "$(grep -c 'Result:' <<< "$out")"
done

summary
