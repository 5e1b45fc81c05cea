#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what an operator gets:
# both programs, runnable, and both manual pages, which man renders without
# a warning.
set -euo pipefail
build=$1
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT

DESTDIR=$dest cmake --install "$build" >/dev/null
prefix=$dest$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")

status=0
fail() { echo "FAIL: $*"; status=1; }

for program in zoq qorva; do
  [ -x "$prefix/bin/$program" ] || fail "$prefix/bin/$program is not installed"
done
[ "$("$prefix/bin/qorva" --version)" = "qorva 2.0" ] || fail "the installed qorva does not run"

for page in zoq qorva; do
  file=$prefix/share/man/man1/$page.1
  if [ ! -f "$file" ]; then
    fail "$file is not installed"
    continue
  fi
  # A locale the machine lacks would make man itself warn.
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l --warnings=all "$file" 2>&1 >/dev/null) || fail "man -l $page.1 failed"
  [ -z "$warnings" ] || fail "man -l $page.1 warns: $warnings"
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION FILES "EXIT STATUS"; do
    grep -q "^$section" <<<"$text" || fail "$page.1 has no $section section"
  done
done

[ $status = 0 ] && echo "installed tree: both programs and both manual pages"
exit $status
