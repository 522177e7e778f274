#!/bin/sh
# Compiler launcher of a build that only checks that sources compile (the
# benchmarks in the test build, which never runs them): the compiler parses
# and checks the source (-fsyntax-only, which still writes the dependency
# file) and the object it was asked for is left empty.
#   syntax_only.sh COMPILER ARGUMENT...
object=""
previous=""
for argument in "$@"; do
  [ "$previous" = "-o" ] && object=$argument
  previous=$argument
done
"$@" -fsyntax-only || exit
[ -n "$object" ] && : >"$object"
