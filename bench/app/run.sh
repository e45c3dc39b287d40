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
# The real-app tests' driver client and the Node they run under both come from
# scripts/install-deps alone, as for the tests themselves.
node_bin="$here/../../scripts/node/bin"
if [ ! -x "$node_bin/node" ]; then
  echo "bench/app: no Node.js chosen in scripts/node/bin: run scripts/install-deps" >&2
  exit 1
fi
if [ ! -f "$e2e/node_modules/.velto-lock-stamp" ] || ! cmp -s "$e2e/package-lock.json" "$e2e/node_modules/.velto-lock-stamp"; then
  echo "bench/app: tests/e2e-app/node_modules is missing or older than its package-lock.json: run scripts/install-deps" >&2
  exit 1
fi
export PATH="$(cd "$node_bin" && pwd):$PATH"
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$here/bench.mjs" "$app" "$out" "$@"
