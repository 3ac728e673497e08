#!/usr/bin/env bash
# The README's commands for a comparison's lists and result, as the README gives them: each
# fenced block after a line "<!-- checked by tests/readme.sh: NAME -->" is run on lists that the
# built tavo has compared. Argument: tavo.
set -u
tavo=$(realpath "$1")
here=$(realpath "$(dirname "${BASH_SOURCE[0]}")")
readme=$here/../README.md
examples=$here/../examples
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
source "$here/checks.sh"

# block NAME: the code of the README's block checked under NAME.
block() {
  awk -v mark="<!-- checked by tests/readme.sh: $1 -->" '
    $0 == mark { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$readme"
}
for name in recipe "long lines"; do
  check "README block $name" yes "$([ -n "$(block "$name")" ] && echo yes || echo missing)"
done
# bytes FILE: the file's bytes, escaped, so that CR, LF and high bytes compare exactly.
bytes() { od -An -c "$1" | tr -s ' \n' ' '; }

# Lists with what the recipe must read as tavo does: case, CR LF, a byte order mark, an empty
# line, a letter outside A to Z, a name twice, lines of 99 characters and more: one missing,
# one whose first 99 characters are found and whose rest is not.
a99=$(printf 'A%.0s' {1..99})
other=$(printf 'Altro/%.0s' {1..20})
long=$(printf 'Lungo/%.0s' {1..20})
odd_lists() {
  printf '\xef\xbb\xbfFoto.JPG\r\nFOTO.jpg\r\n\r\nCITT\xc3\x80.TXT\r\nfound.TXT\r\n' > dir.txt
  printf '%s\r\n' "$a99" "$other" "${long}found" >> dir.txt
  printf 'FOUND.txt.bak\r\nx\r\n%s\r\n' "${long:0:99}x" > dir2.txt
}
demo_lists() { cp "$examples/dir.txt" "$examples/dir2.txt" .; }
empty_second() { printf 'a\r\n\r\nB\r\n' > dir.txt && : > dir2.txt; }
# name | the lists | the recipe's missing.txt (printf escapes)
cases=("the demo lists|demo_lists|LETTERA.DOC\nRELAZIONE_2024.TXT\nbilancio.xls\nnote.txt\n"
  "odd lines|odd_lists|Foto.JPG\nFOTO.jpg\nCITT\303\200.TXT\n$a99\n$other\n"
  "an empty second list|empty_second|a\nB\n")
for c in "${cases[@]}"; do
  IFS='|' read -r name lists expected <<< "$c"
  mkdir "$root/$name" && cd "$root/$name" || exit 1
  "$lists"
  printf 1 | LC_ALL=C "$tavo" > out 2> err
  check "$name: tavo" "0 " "$? $(cat err)"
  sh -c "$(block recipe)"
  check "$name: the recipe's status" 0 "$?"
  printf "$expected" > want
  check "$name: the names in their case" "$(bytes want)" "$(bytes missing.txt)"
  # The README's command finds the lines that tavo reports, in either list: each list as the
  # first against an empty one, so that each long line is reported once.
  for list in dir.txt dir2.txt; do
    mkdir alone && cp "$list" alone/dir.txt && : > alone/dir2.txt
    reported=$(cd alone && printf 1 | LC_ALL=C "$tavo" | grep -ao $'1\xf8Overflow' | wc -l)
    check "$name: the long lines of $list" "$reported" \
      "$(sh -c "$(block "long lines")" | grep -c "^$list:")"
    rm -r alone
  done
done

summary
