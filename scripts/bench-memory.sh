#!/usr/bin/env bash
# Peak memory of the game playing the house (bench/house_memory.script): headless, and windowed
# under Xvfb at 1280x720. Prints one line per run with the peak resident set size and its share of
# the limit (64 MiB headless, 128 MiB windowed); exits 1 when a run fails or misses its limit.
#   scripts/bench-memory.sh [BUILD_DIR]        (default: build)
#   SKIP_WINDOWED=1 scripts/bench-memory.sh    headless only
# The window plays the whole script (its waits and a second more): a script cut short by
# --seconds is a failed run.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
mewo="$build/src/app/mewo"
script="$here/bench/house_memory.script"
[ -x "$mewo" ] || { echo "bench-memory: no game at $mewo (build it first)" >&2; exit 2; }

data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT
status=0

# Runs the command, its output to $data/log; prints the peak RSS of the command's process tree in
# KiB (the largest of its processes, as getrusage reports for waited-for children).
peak_kib() {
  python3 - "$@" <<'EOF'
import resource, subprocess, sys, os
log = open(os.path.join(os.environ["MEWO_BENCH_DATA"], "log"), "w")
rc = subprocess.call(sys.argv[1:], stdout=log, stderr=subprocess.STDOUT)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(rc)
EOF
}
export MEWO_BENCH_DATA="$data"

report() {  # name, peak KiB, limit MiB
  python3 -c "import sys; k=int(sys.argv[2]); l=int(sys.argv[3]); print(f'{sys.argv[1]}: peak {k/1024:.1f} MiB, limit {l} MiB: {100*k/1024/l:.0f}%')" "$@"
  [ "$2" -le $(($3 * 1024)) ] || status=1
}

if kib="$(peak_kib "$mewo" --headless --script "$script" --data-dir "$data/headless")"; then
  report "headless, the house (mewo --headless --script bench/house_memory.script)" "$kib" 64
else
  echo "bench-memory: the headless run failed:" >&2
  tail -20 "$data/log" >&2
  status=1
fi

if [ -z "${SKIP_WINDOWED:-}" ]; then
  seconds="$(awk '$1 == "wait" { t += $2 } END { printf "%.1f", t + 1 }' "$script")"
  # xvfb-run forks the X server too; the game's own closing line gives its peak on its own.
  if peak_kib xvfb-run -a -s "-screen 0 1280x720x24" "$mewo" --script "$script" --seconds "$seconds" \
      --width 1280 --height 720 --data-dir "$data/windowed" >/dev/null; then
    line="$(grep -o 'peak memory [0-9]* MiB' "$data/log" | tail -1 || true)"
    if [ -z "$line" ]; then
      echo "bench-memory: the windowed run printed no closing line" >&2
      status=1
    else
      mib="$(echo "$line" | grep -o '[0-9]*' | head -1)"
      report "windowed under Xvfb 1280x720, the house for ${seconds} s ($(grep -o '[0-9]* frames drawn, draw time median [0-9.]* ms, 99th percentile [0-9.]* ms' "$data/log" | tail -1))" \
        $((mib * 1024)) 128
    fi
  else
    echo "bench-memory: the windowed run failed:" >&2
    tail -20 "$data/log" >&2
    status=1
  fi
fi
exit $status
