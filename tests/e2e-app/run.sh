#!/usr/bin/env bash
# Runs the real-app end-to-end tests: a virtual X server, a session bus of its own,
# WebKitWebDriver and the app started with its automation flag.
# usage: run.sh PATH/TO/velto OUTPUT-DIR
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
out="$2"
mkdir -p "$out"
if [ ! -f "$here/node_modules/.velto-lock-stamp" ] || ! cmp -s "$here/package-lock.json" "$here/node_modules/.velto-lock-stamp"; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$here/package-lock.json" "$here/node_modules/.velto-lock-stamp"
fi
exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" node "$here/app.test.mjs" "$app" "$out"
