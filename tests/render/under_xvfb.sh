#!/usr/bin/env bash
# Runs a test program on a fresh virtual display of 1280x720. Without xvfb-run the program runs
# as it is and its window cases skip themselves, saying why.
case " $* " in *" --gtest_list_tests "*) exec "$@" ;; esac
if command -v xvfb-run >/dev/null 2>&1 && [ -z "${MEWO_TEST_DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x720x24 -nolisten tcp" env MEWO_TEST_DISPLAY=xvfb "$@"
fi
exec "$@"
