#!/usr/bin/env bash
# The suite's CTest names are stable and short: no parameter printed into a name (a dump of its
# bytes, with heap addresses, changes from build to build), none past 160 characters.
set -u
names=$(cd "$1" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "FAILED: ctest -N listed no tests"; exit 1; }
bad=$(grep -E 'GetParam|TypeParam|byte object|0x[0-9a-f]{6,}' <<<"$names")
long=$(awk 'length > 160' <<<"$names")
if [ -n "$bad$long" ]; then
  echo "FAILED: test names that carry a parameter or run long:"
  printf '%s\n' "$bad" "$long" | sed '/^$/d'
  exit 1
fi
echo "ok: $(wc -l <<<"$names") test names"
