#!/usr/bin/env bash
# `make install` as a new user meets it: a fresh clone of the given repository (its HEAD) on a
# machine where only the packages that building needs are installed, staged with DESTDIR under
# a prefix of its own; then the installed tavo and man page are used from there. Argument: the
# source folder. Skipped outside a git clone.
source "$(dirname "${BASH_SOURCE[0]}")/clone.sh"

# The packages that only the tests need (from the Makefile's lists) are missing here: dpkg-query
# says so, and apt-get, which would install them, fails and names them.
test_only=$(clean_make -s --eval \
  'test-only: ; @echo $(filter-out $(RUN_PACKAGES),$(TEST_PACKAGES))' test-only)
mkdir "$root/bin"
cat > "$root/bin/dpkg-query" <<EOF2
#!/usr/bin/env bash
for p in $test_only; do [ "\${!#}" == "\$p" ] && exit 1; done
exec "$(command -v dpkg-query)" "\$@"
EOF2
printf '#!/bin/sh\necho "apt-get $*" >&2\nexit 1\n' > "$root/bin/apt-get"
chmod +x "$root/bin/dpkg-query" "$root/bin/apt-get"

stage=$root/stage prefix=/opt/tavo
out=$(PATH="$root/bin:$PATH" clean_make install DESTDIR="$stage" PREFIX="$prefix" JOBS=4 2>&1)
rc=$?
check "make install: status" 0 "$rc"
[ "$rc" -eq 0 ] || echo "$out"
check "no test package asked for" 0 "$(grep -c 'apt-get\|Missing packages' <<< "$out")"
check "no test binary built" "" "$(cd build && find . -name tavo_tests -o -name riferimento \
  -o -name genlists)"
check "installed files" "bin/tavo
share/doc/tavo/README.md
share/doc/tavo/changelog.gz
share/doc/tavo/copyright
share/man/man1/tavo.1.gz" "$(cd "$stage$prefix" && find . -type f | sed 's|^\./||' | sort)"
check "nothing outside the prefix" "$prefix" "$(cd "$stage" && find . -mindepth 2 -maxdepth 2 |
  sed 's|^\.||')"

# The installed program and its page, from the staged prefix.
check "installed tavo --version" "tavo (CONFRONTO DIRECTORY) 1.1.0" \
  "$("$stage$prefix/bin/tavo" --version)"
mkdir "$root/run" && cd "$root/run" || exit 1
printf 'A.TXT\r\nB.TXT\r\n' > dir.txt
printf 'a.txt\r\nc.txt\r\n' > dir2.txt
printf 1 | "$stage$prefix/bin/tavo"
check "installed tavo compares" "0 b.txt" "$? $(tr -d '\r' < dir3.txt)"
if command -v man >/dev/null; then
  page=$(MANPATH="$stage$prefix/share/man" MANWIDTH=80 man tavo 2>&1)
  check "man tavo from the prefix: its name line" 1 \
    "$(grep -c '^ *tavo - list the files of one directory that are missing from another$' \
      <<< "$page")"
  check "man tavo from the prefix: its options" 1 "$(grep -c '^ *-h, --help$' <<< "$page")"
else
  check "man is needed" yes no
fi

summary
