#!/usr/bin/env bash
# The bundled demo, as `make run` plays it without a display: it must pass its own expectations,
# end in the house, and close with its summary.
set -u
mewo=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
out=$("$mewo" --headless --demo --data-dir "$data" 2>&1)
status=$?
fail() { echo "FAILED: $1"; echo "$out"; exit 1; }
[ "$status" = 0 ] || fail "the demo exited $status"
for line in "Hit Enemy with" "Level_Fail1" "[demo] quest 6: 1/1 complete" "[demo] quests complete: 1 of 9" \
            "[demo] coins: 550"; do
  grep -qF -- "$line" <<<"$out" || fail "no line \"$line\""
done
if grep -E '^\[(warning|error)\]' <<<"$out" | grep -vqE '^\[error\] (SDK_Intialized|SDK_Intialized \+ Second|Load All Ads)$'; then
  fail "a warning or error line"
fi
echo "ok: demo"
