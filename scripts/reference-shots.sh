#!/usr/bin/env bash
# Regenerates the README's pictures (docs/shots/*.png): plays tests/render/fixtures/journey.script,
# screens.script, screens2.script and screens3.script in a 1280x720 window on a virtual display, each on a fresh data dir, with the
# game's own screenshot command, then halves each picture to 640x360.
#   scripts/reference-shots.sh            (the game from $BUILD_DIR, default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
mewo="$build/src/app/mewo"
[ -x "$mewo" ] || { echo "reference-shots: no game at $mewo (run make first)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "reference-shots: needs xvfb-run (Debian's xvfb package)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
dt=0.05
# Plays one script in the window; the run lasts as long as the script's frames and waits (a
# finished script would leave the game to the player).
play() {
    local script="$1" dir="$work/$(basename "$1" .script)"
    local seconds
    seconds="$(awk -v dt=$dt '$1 == "frames" { t += $2 * dt } $1 == "wait" { t += int($2 / dt + 0.5) * dt }
                             END { printf "%.2f", t + 2 * dt }' "$script")"
    mkdir -p "$dir/data"
    (cd "$dir" && xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" \
        "$mewo" --data-dir "$dir/data" --width 1280 --height 720 --seed 3 --dt $dt \
        --script "$script" --seconds "$seconds" > "$dir/log" 2>&1) || {
        cat "$dir/log" >&2
        echo "reference-shots: $(basename "$script") failed" >&2
        exit 1
    }
}
# Halves the pictures of one script's run into docs/shots.
keep() {
    local dir="$work/$1"
    shift
    for shot in "$@"; do
        [ -f "$dir/$shot.png" ] || { cat "$dir/log" >&2; echo "reference-shots: no $shot.png" >&2; exit 1; }
        python3 "$root/scripts/shrink_png.py" "$dir/$shot.png" "$root/docs/shots/$shot.png"
        echo "docs/shots/$shot.png ($(stat -c %s "$root/docs/shots/$shot.png") bytes)"
    done
}
mkdir -p "$root/docs/shots"
# The way in: the privacy panel, the menu, the cat selection and the house.
play "$root/tests/render/fixtures/journey.script"
keep journey privacy menu cats house
# The screens after it: settings, controls, pause, a quest complete, game over, an ad, a refused
# buy and the house offline.
play "$root/tests/render/fixtures/screens.script"
keep screens settings controls pause quest_complete game_over rewarded_ad refused_buy offline
# The Varo look selection, the mode choice, the starving cat and Varo's swat, with no ad filling.
play "$root/tests/render/fixtures/screens2.script"
keep screens2 mode varos starving defeat
# The consent form at a first start where consent is required.
play "$root/tests/render/fixtures/screens3.script"
keep screens3 consent
