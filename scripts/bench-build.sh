#!/usr/bin/env bash
# What the engine's headers cost a component, and what a headless run loads:
#   - the preprocessed size (lines) and compile time of src/props/poop.cpp, a component of seven
#     lines, with the flags of BUILD_DIR's compile_commands.json;
#   - the shared objects `mewo --headless` loads for a one-frame run (LD_DEBUG=files);
#   - with FULL_BUILD=1, a clean build of the whole tree in a scratch folder on two cores
#     (taskset -c 0,1, two jobs, no compiler cache).
#   scripts/bench-build.sh [BUILD_DIR]      (default: build; run `make build` first)
# Pin it to a quiet core for the compile time (e.g. taskset -c 13 scripts/bench-build.sh).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
[ -f "$build/compile_commands.json" ] || { echo "bench-build: no $build/compile_commands.json" >&2; exit 2; }
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

command="$(python3 - "$build/compile_commands.json" "$here/src/props/poop.cpp" <<'PY'
import json, shlex, sys
for e in json.load(open(sys.argv[1])):
    if e["file"] == sys.argv[2]:
        args = shlex.split(e["command"])
        # Drop the compiler cache, the output and the dependency file: only the compiler's own work.
        if args[0].endswith("ccache"): args = args[1:]
        out = []
        skip = False
        for a in args:
            if skip: skip = False; continue
            if a in ("-o", "-MF", "-MT"): skip = True; continue
            if a in ("-c", "-MD") or a == sys.argv[2]: continue
            out.append(a)
        print(shlex.join(out))
        break
else:
    sys.exit("bench-build: poop.cpp is not in compile_commands.json")
PY
)"
cd "$build"
lines="$($command -E "$here/src/props/poop.cpp" | wc -l)"
best="$(python3 - "$here/src/props/poop.cpp" "$scratch/poop.o" $command <<'PY'
import subprocess, sys, time
src, out, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
times = []
for _ in range(3):
    t = time.monotonic()
    subprocess.run(cmd + ["-c", src, "-o", out], check=True)
    times.append(time.monotonic() - t)
print(f"{min(times):.2f}")
PY
)"
echo "poop.cpp: $lines preprocessed lines, compiled in ${best}s (best of 3)"

printf 'frames 1\nquit\n' > "$scratch/one.script"
LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/ld" "$build/src/app/mewo" --headless --script "$scratch/one.script" \
  --data-dir "$scratch/data" > /dev/null
loaded="$(grep -ho 'file=[^ ]*' "$scratch"/ld.* | sed 's/file=//; s|.*/||' | sort -u)"
echo "mewo --headless loads $(echo "$loaded" | wc -l) shared objects: $(echo "$loaded" | tr '\n' ' ')"

if [ "${FULL_BUILD:-0}" = 1 ]; then
  git -C "$here" archive HEAD | tar -x -C "$scratch" --one-top-level=tree
  cmake -S "$scratch/tree" -B "$scratch/tree/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -UCMAKE_CXX_COMPILER_LAUNCHER -UCMAKE_C_COMPILER_LAUNCHER > /dev/null
  start="$(date +%s)"
  CCACHE_DISABLE=1 taskset -c 0,1 cmake --build "$scratch/tree/build" -j 2 > "$scratch/build.log"
  echo "clean build on two cores: $(($(date +%s) - start)) s"
fi
