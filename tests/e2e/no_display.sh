#!/usr/bin/env bash
# The game started as `make run` starts it, on a machine without a display and on one whose display
# cannot be reached: each time one line says so and the headless demo plays and passes, on a
# scratch data directory of its own, leaving the player's saved progress as it was.
set -u
mewo=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir "$home/tmp"
# The player's own environment: progress under ~/.local/share/mewo, nothing else pointing anywhere.
# A run that outlasts a minute is a window nobody sees.
run() { timeout 60 env -u WAYLAND_DISPLAY -u MEWO_DATA_DIR -u XDG_DATA_HOME HOME="$home" TMPDIR="$home/tmp" "$@" 2>&1; }
fail() { echo "FAILED: $1"; echo "$out"; exit 1; }

# Progress the player already has.
printf 'set-key PrivacyAccepted int 1\nset-key Coins int 7\nset-key Selected_Cat int 2\n' >"$home/seed.script"
out=$(run env -u DISPLAY "$mewo" --headless --script "$home/seed.script") || fail "seeding the player's progress"

demo() {  # $1: what the case is, $2: the one line that must say why there is no window
  [ "$status" = 0 ] || fail "$1: the demo exited $status"
  for line in "[demo] quests complete: 1 of 9" "[demo] coins: 550"; do
    grep -qF -- "$line" <<<"$out" || fail "$1: no line \"$line\""
  done
  [ "$(grep -c '^mewo: ' <<<"$out")" = 1 ] || fail "$1: not exactly one line from mewo itself"
  grep -qE -- "$2" <<<"$out" || fail "$1: no line matching \"$2\""
  if grep -vE '^\[(info|warning|error)\] |^mewo: ' <<<"$out" | grep -q .; then fail "$1: lines from elsewhere"; fi
  [ -z "$(ls -A "$home/tmp")" ] || fail "$1: the scratch data directory was left behind"
}

for round in 1 2; do
  out=$(run env -u DISPLAY "$mewo"); status=$?
  demo "no display, round $round" '^mewo: no display .*running headless: the demo, on a scratch data directory$'
done
out=$(run env DISPLAY=:65000 "$mewo"); status=$?
demo "an unreachable display" '^mewo: cannot open the game window \(display :65000 unreachable: .*\): running headless: the demo, on a scratch data directory$'

printf 'expect-key Coins 7\nexpect-key Selected_Cat 2\nexpect-key LastClaimDate none\nexpect-key CurrentDay none\n' >"$home/check.script"
out=$(run env -u DISPLAY "$mewo" --headless --script "$home/check.script") || fail "the player's progress changed"
echo "ok: no display, twice, and an unreachable display"
