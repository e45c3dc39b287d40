#!/usr/bin/env bash
# Runs the real-app benchmarks: a virtual X server and a session bus of their own, then
# bench.mjs (each app instance it starts gets its own bus and WebKitWebDriver).
# usage: bench/app/run.sh PATH/TO/velto OUTPUT-DIR [--only keys,open,launch,memory,search]
#        [--sizes 10000,100000] [--runs 3] [--vaults DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$here/../../tests/e2e-app"
app="$(realpath "$1")"
out="$2"
shift 2
mkdir -p "$out"
# The real-app tests' driver client; shared with their runs, installed once.
(
  flock 9
  if [ ! -f "$e2e/node_modules/.velto-lock-stamp" ] || ! cmp -s "$e2e/package-lock.json" "$e2e/node_modules/.velto-lock-stamp"; then
    (cd "$e2e" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$e2e/package-lock.json" "$e2e/node_modules/.velto-lock-stamp"
  fi
) 9<"$e2e/package-lock.json"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$here/bench.mjs" "$app" "$out" "$@"
