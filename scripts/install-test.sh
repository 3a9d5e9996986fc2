#!/usr/bin/env bash
# Installs a build into temporary prefixes, as `cmake --install BUILD --prefix P`
# would, and checks the menu entry names the installed program by its absolute
# path under the prefix given at install time (not at configure time), also
# when staged with DESTDIR and when the prefix needs quoting.
#   install-test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# check CASE ENTRY_FILE PROGRAM EXPECTED_EXEC
check() {
  local name=$1 entry=$2 program=$3 exec=$4
  if [[ ! -f "$entry" ]]; then
    echo "install-test: $name: no menu entry at $entry" >&2
    failed=1
    return
  fi
  if ! grep -qxF "Exec=$exec" "$entry" || ! grep -qxF "TryExec=$program" "$entry"; then
    echo "install-test: $name: expected Exec=$exec and TryExec=$program in $entry:" >&2
    cat "$entry" >&2
    failed=1
  fi
}

# install CASE PREFIX [DESTDIR]
install_into() {
  local name=$1 prefix=$2 destdir=${3:-}
  if ! DESTDIR="$destdir" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
    echo "install-test: $name: cmake --install failed:" >&2
    cat "$work/install.log" >&2
    failed=1
  fi
}

prefix="$work/home/.local"
install_into "plain prefix" "$prefix"
check "plain prefix" "$prefix/share/applications/kestrow.desktop" "$prefix/bin/kestrow" "$prefix/bin/kestrow"
[[ -x "$prefix/bin/kestrow" ]] || { echo "install-test: no program at $prefix/bin/kestrow" >&2; failed=1; }

install_into "staged" /opt/kestrow "$work/stage"
check "staged" "$work/stage/opt/kestrow/share/applications/kestrow.desktop" /opt/kestrow/bin/kestrow /opt/kestrow/bin/kestrow

prefix="$work/my apps"
install_into "prefix with a space" "$prefix"
check "prefix with a space" "$prefix/share/applications/kestrow.desktop" "$prefix/bin/kestrow" "\"$prefix/bin/kestrow\""

if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/kestrow.desktop" || failed=1
fi
exit $failed
