# A fresh clone of the given repository's HEAD in a scratch folder, entered, for the tests that
# meet tavo as a new user does: source it with the source folder as the first argument. Skipped
# (status 77) outside a git clone.
set -u
src=$(realpath "$1")
if ! git -C "$src" rev-parse --verify -q HEAD >/dev/null 2>&1; then
  echo "skipped: $src is not a git clone"
  exit 77
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

git clone -q "$src" "$root/tavo" || exit 1
cd "$root/tavo" || exit 1

# clean_make ARGS...: make as typed in a new shell: nothing of the make that runs the tests, such
# as its BUILD, reaches it.
clean_make() { env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL -u BUILD -u CMAKE_FLAGS make "$@"; }
