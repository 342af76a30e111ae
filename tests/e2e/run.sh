#!/usr/bin/env bash
# Runs one end-to-end case: its scripts in order, through `mewo --headless`, on one fresh data dir
# (so a later script sees what an earlier run stored). A script's first line may say
# "# exit: N" for the status it must end with (default 0).
set -u
mewo=$1
shift
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
for script in "$@"; do
  want=$(sed -n '1s/^# exit: *\([0-9]*\).*/\1/p' "$script")
  want=${want:-0}
  out=$("$mewo" --headless --script "$script" --data-dir "$data" 2>&1)
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAILED: $(basename "$script") exited $got, expected $want"
    echo "$out"
    exit 1
  fi
  echo "ok: $(basename "$script") (exit $got)"
done
