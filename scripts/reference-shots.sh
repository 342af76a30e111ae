#!/usr/bin/env bash
# Regenerates the README's pictures (docs/shots/*.png): plays tests/render/fixtures/journey.script
# in a 1280x720 window on a virtual display, on a fresh data dir, with the game's own screenshot
# command, then halves each picture to 640x360.
#   scripts/reference-shots.sh            (the game from $BUILD_DIR, default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
mewo="$build/src/app/mewo"
[ -x "$mewo" ] || { echo "reference-shots: no game at $mewo (run make first)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "reference-shots: needs xvfb-run (Debian's xvfb package)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
script="$root/tests/render/fixtures/journey.script"
dt=0.05
# The run lasts as long as the script's frames and waits (a finished script would leave the game
# to the player).
seconds="$(awk -v dt=$dt '$1 == "frames" { t += $2 * dt } $1 == "wait" { t += int($2 / dt + 0.5) * dt }
                         END { printf "%.2f", t + 2 * dt }' "$script")"
mkdir -p "$work/data"
(cd "$work" && xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
    "$mewo" --data-dir "$work/data" --width 1280 --height 720 --seed 3 --dt $dt \
    --script "$script" --seconds "$seconds" > "$work/log" 2>&1) || {
    cat "$work/log" >&2
    echo "reference-shots: the journey script failed" >&2
    exit 1
}
mkdir -p "$root/docs/shots"
for shot in privacy menu cats house; do
    [ -f "$work/$shot.png" ] || { cat "$work/log" >&2; echo "reference-shots: no $shot.png" >&2; exit 1; }
    python3 "$root/scripts/shrink_png.py" "$work/$shot.png" "$root/docs/shots/$shot.png"
    echo "docs/shots/$shot.png ($(stat -c %s "$root/docs/shots/$shot.png") bytes)"
done
