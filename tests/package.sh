#!/usr/bin/env bash
# The Debian package: built with cpack from the given build tree into a scratch folder,
# unpacked into a scratch root, its files checked and the unpacked tavo run in scripted mode.
# As root under CI it is also installed with dpkg and removed again.
set -u
build=$(realpath "$1")
for tool in cpack dpkg-deb groff man; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    # CI installs every tool first: a missing one there is a fault, not a skip.
    [ "${CI:-}" = true ] && exit 1
    exit 77
  fi
done
root=$(mktemp -d)
installed=""
cleanup() {
  [ -n "$installed" ] && dpkg -r tavo >/dev/null 2>&1
  rm -rf "$root"
}
trap cleanup EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"
examples=$(realpath "$(dirname "${BASH_SOURCE[0]}")/../examples")
export LC_ALL=C.UTF-8

# The demo lists' result: the names of examples/dir.txt that no name of dir2.txt begins with.
printf 'lettera.doc\r\nrelazione_2024.txt\r\nbilancio.xls\r\nnote.txt\r\n' > "$root/want"

# logged NAME COMMAND...: runs the command, its output kept aside and shown when it fails.
logged() {
  local name=$1 status
  shift
  "$@" > "$root/log" 2>&1
  status=$?
  check "$name" 0 "$status"
  [ "$status" -eq 0 ] || cat "$root/log"
  return "$status"
}

# compare TAVO NAME: runs TAVO with choice 2 on the demo lists and checks the two files.
compare() {
  local d
  d=$(mktemp -d "$root/run.XXXX")
  cp "$examples/dir.txt" "$examples/dir2.txt" "$d"/
  (cd "$d" && printf 2 | "$1" > out 2> err)
  check "$2: status" 0 "$?"
  check "$2: dir3.txt" "$(od -c "$root/want")" "$(od -c "$d/dir3.txt")"
  check "$2: first log line" $'autoexec.bat-autoexec.bat\t\t match!\r' "$(head -1 "$d/tavo.log")"
  check "$2: nothing on stdout or stderr" "" "$(cat "$d/out" "$d/err")"
}

logged "cpack" cpack --config "$build/CPackConfig.cmake" -G DEB -B "$root/out"
shopt -s nullglob
debs=("$root"/out/*.deb)
check "one package" 1 "${#debs[@]}"
if [ "${#debs[@]}" -ne 1 ]; then
  summary
  exit 1
fi
deb=${debs[0]}

for field in "Package|tavo" "Section|utils" "Priority|optional" \
  "Maintainer|tavo developers <tavo@tavo.example.org>"; do
  IFS='|' read -r name value <<< "$field"
  check "control: $name" "$value" "$(dpkg-deb -f "$deb" "$name")"
done
depends=$(dpkg-deb -f "$deb" Depends)
check "control: Depends found by shlibdeps" "yes" \
  "$([[ $depends == *libc6* && $depends == *libncursesw6* ]] && echo yes || echo no)"
check "every entry owned by root" "" "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"

dpkg-deb -x "$deb" "$root/fs"
usr=$root/fs/usr
check "tavo executable" "yes" "$([ -x "$usr/bin/tavo" ] && echo yes || echo no)"
for f in share/doc/tavo/README.md share/doc/tavo/copyright share/doc/tavo/changelog.gz; do
  check "$f present" "yes" "$([ -s "$usr/$f" ] && echo yes || echo no)"
done
man=$usr/share/man/man1/tavo.1.gz
check "man page gzipped" "ok" "$(gzip -t "$man" 2>&1 && echo ok)"
compare "$usr/bin/tavo" "unpacked tavo"

# Hardening of the packaged program: a position-independent executable with read-only
# relocations bound at start and stack canaries; in an optimised build without sanitizers, the
# checked forms of the C library's buffer calls too.
if command -v readelf >/dev/null; then
  bin=$usr/bin/tavo
  cached() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
  check "hardening: PIE" "yes" "$(readelf -hW "$bin" | grep -q 'Type: *DYN' && echo yes || echo no)"
  check "hardening: RELRO" "yes" "$(readelf -lW "$bin" | grep -q GNU_RELRO && echo yes || echo no)"
  check "hardening: BIND_NOW" "yes" \
    "$(readelf -dW "$bin" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' && echo yes || echo no)"
  check "hardening: stack protector" "yes" \
    "$(readelf -sW --dyn-syms "$bin" | grep -q __stack_chk_fail && echo yes || echo no)"
  if [[ $(cached CMAKE_BUILD_TYPE) =~ ^(Release|RelWithDebInfo|MinSizeRel)$ ]] &&
    [ "$(cached TAVO_SANITIZE)" != ON ] && [ "$(cached TAVO_FUZZ)" != ON ]; then
    check "hardening: fortified calls" "yes" \
      "$(readelf -sW --dyn-syms "$bin" | grep -Eq ' UND __[a-z]+_chk' && echo yes || echo no)"
  fi
fi

check "man page: no groff warnings" "" "$(zcat "$man" | groff -man -ww -z 2>&1)"
page=$(MAN_DISABLE_SECCOMP=1 MANWIDTH=80 man -l "$man" 2> "$root/man.err")
check "man -l: status" 0 "$?"
check "man -l: nothing on stderr" "" "$(cat "$root/man.err")"
check "man -l: renders its sections" "yes" \
  "$([[ $page == *"EXIT STATUS"* && $page == *"SEE ALSO"* ]] && echo yes || echo no)"

# lintian is not needed for the build; when it is there, it must find nothing serious.
if command -v lintian >/dev/null; then
  logged "lintian" lintian --fail-on error,warning "$deb"
fi

# Installing for real only on a CI machine as root, and only where no tavo is installed yet.
if [ "${CI:-}" = true ] && [ "$(id -u)" = 0 ] && ! dpkg-query -W tavo >/dev/null 2>&1 &&
  [ ! -e /usr/bin/tavo ]; then
  installed=yes
  logged "dpkg -i" dpkg -i "$deb"
  compare /usr/bin/tavo "installed tavo"
  check "man finds the page" "/usr/share/man/man1/tavo.1.gz" "$(man -w tavo 2>&1)"
  logged "dpkg -r" dpkg -r tavo && installed=""
  check "removed" "no" "$([ -e /usr/bin/tavo ] && echo yes || echo no)"
fi

summary
