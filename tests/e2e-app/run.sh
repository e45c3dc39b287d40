#!/usr/bin/env bash
# Runs the real-app end-to-end tests: a virtual X server, a session bus of its own,
# WebKitWebDriver and the app started with its automation flag.
# usage: run.sh PATH/TO/velto OUTPUT-DIR [GROUP]
#   GROUP: "app" for the shell's own flows (app.test.mjs), NAME[,NAME…] for flows/NAME.mjs,
#   nothing for the whole suite in one run.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$1"
out="$2"
group="${3:-}"
mkdir -p "$out"
# node_modules comes from scripts/install-deps alone (parallel runs share it).
if [ ! -f "$here/node_modules/.velto-lock-stamp" ] || ! cmp -s "$here/package-lock.json" "$here/node_modules/.velto-lock-stamp"; then
  echo "e2e-app: node_modules is missing or older than package-lock.json: run scripts/install-deps" >&2
  exit 1
fi
case "$group" in
  '') ;;
  app) export E2E_SHELL_ONLY=1 ;;
  *) export E2E_FLOWS="$group" ;;
esac
# -noreset: without it the X server resets when its last client leaves, and an app started in
# that moment (a test that quits one app and starts the next) is refused its display.
run=(dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24 -noreset" node "$here/app.test.mjs" "$app" "$out")
# Where the system allows it, each run gets a network namespace of its own: the app's fixed
# loopback ports (the tool bridge) and the driver's port never meet those of a parallel run.
ip="$(command -v ip || echo /usr/sbin/ip)"
# Root may make one without a user namespace (which a chroot refuses).
if [ -z "${E2E_SHARED_NETWORK:-}" ] && [ -x "$ip" ]; then
  for own in "unshare -rn" "unshare -n"; do
    if $own true 2>/dev/null; then
      exec $own -- sh -c '"$0" link set lo up && exec "$@"' "$ip" "${run[@]}"
    fi
  done
fi
exec "${run[@]}"
