#!/usr/bin/env bash
# make install and make uninstall into a temporary home (HOME, XDG_DATA_HOME and
# XDG_CONFIG_HOME in a temporary folder whose name holds a space): the installed files, the
# desktop entry, the velto:// handler, the MCP server folder that the installed binary finds
# with the checkout out of reach, and an uninstall that leaves nothing of ours behind while
# another application's entry stays.
# usage: install_test.sh BUILD-DIR SOURCE-DIR NPM
set -euo pipefail
build="$1"
src="$2"
npm="$3"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

home="$tmp/a home"
prefix="$home/.local"
apps="$prefix/share/applications"
mkdir -p "$apps"
# xdg-mime's own lookup splits its search path at spaces: it reads the same folder through a
# link without one (the entry's Exec= still has to quote the spaced path).
ln -s "$prefix/share" "$tmp/data"
export HOME="$home" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$home/.config"
export XDG_DATA_DIRS="$tmp/system-data" XDG_CONFIG_DIRS="$tmp/system-config"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
# Another application's entry, there before the install and after the uninstall.
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %%u\nMimeType=x-scheme-handler/other;\n' \
  >"$apps/other.desktop"

# Another application's icon in a theme folder that has an icon cache: the cache must follow
# our icons in and out, or the desktop keeps showing what it held before.
theme="$prefix/share/icons/hicolor"
mkdir -p "$theme/32x32/apps"
cp "$src/icons/32x32.png" "$theme/32x32/apps/other.png"
gtk-update-icon-cache -q -t "$theme"
cached() { python3 -c 'import sys; sys.exit(0 if b"velto" in open(sys.argv[1], "rb").read() else 1)' "$theme/icon-theme.cache"; }

cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "make install"; }

[ -z "$(find "$XDG_CONFIG_HOME" -mindepth 1 2>/dev/null)" ] || fail "the install wrote into XDG_CONFIG_HOME"
for f in bin/velto lib/velto/mcp-server/index.js lib/velto/mcp-server/ws-bridge.js \
         share/applications/velto.desktop; do
  [ -f "$prefix/$f" ] || fail "$f was not installed"
done
[ -x "$prefix/bin/velto" ] || fail "bin/velto is not executable"
[ ! -e "$prefix/lib/velto/mcp-server/test" ] || fail "the MCP server's tests were installed"
# Every dependency of the MCP server is there, and a development-only package would not be.
(cd "$prefix/lib/velto/mcp-server" && "$npm" ls --omit=dev --all >/dev/null) ||
  fail "the installed MCP server's production packages are incomplete"
for size in 32x32:32 128x128:128 256x256:256; do
  icon="$prefix/share/icons/hicolor/${size%%:*}/apps/velto.png"
  [ -f "$icon" ] || fail "icon ${size%%:*} was not installed"
  read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$icon")
  [ "$w" = "${size#*:}" ] && [ "$h" = "${size#*:}" ] || fail "icon ${size%%:*} is ${w}x${h}"
done

cached || fail "the icon cache does not list the installed icons"

entry="$apps/velto.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate rejects velto.desktop"
grep -qxF "Exec=\"$prefix/bin/velto\" %u" "$entry" || { grep Exec "$entry"; fail "Exec= does not name the installed binary, quoted"; }
grep -qx 'StartupWMClass=Velto' "$entry" || fail "StartupWMClass is not the windows' class"
[ "$(xdg-mime query default x-scheme-handler/velto)" = velto.desktop ] || fail "velto:// has no handler"
[ "$(xdg-mime query default x-scheme-handler/other)" = other.desktop ] || fail "the other entry lost its scheme"

# The MCP folder the installed binary finds, with the checkout hidden behind an empty mount:
# the headless harness, copied beside the installed binary, runs the same lookup from there.
cp "$build/velto-cli" "$prefix/bin/velto-cli"
mkdir -p "$tmp/vault"
hide=(unshare -rm)
"${hide[@]}" true 2>/dev/null || hide=(unshare -m)
snippet="$("${hide[@]}" sh -c 'mount -t tmpfs none "$1" && [ ! -e "$1/mcp-server" ] && exec "$2" get_mcp_config_snippet "$3"' \
  _ "$src" "$prefix/bin/velto-cli" "{\"vaultPath\": \"$tmp/vault\"}")" || fail "get_mcp_config_snippet with the checkout hidden"
want="$(realpath "$prefix/lib/velto/mcp-server")/index.js"
# The command answers the snippet as a JSON text.
got="$(python3 -c 'import json,sys; print(json.loads(json.loads(sys.stdin.read()))["mcpServers"]["velto"]["args"][0])' <<<"$snippet")"
[ "$got" = "$want" ] || { echo "$snippet"; fail "the snippet names $got, not $want"; }
rm "$prefix/bin/velto-cli"

cmake -DPREFIX="$prefix" -P "$src/cmake/uninstall.cmake" >"$tmp/uninstall.log" 2>&1 ||
  { cat "$tmp/uninstall.log"; fail "make uninstall"; }
left="$(cd "$prefix" && find . -mindepth 1 | sort | tr '\n' ' ')"
[ "$left" = "./share ./share/applications ./share/applications/mimeinfo.cache ./share/applications/other.desktop ./share/icons ./share/icons/hicolor ./share/icons/hicolor/32x32 ./share/icons/hicolor/32x32/apps ./share/icons/hicolor/32x32/apps/other.png ./share/icons/hicolor/icon-theme.cache " ] ||
  fail "uninstall left: $left"
! cached || fail "the icon cache still lists the uninstalled icons"
[ -z "$(xdg-mime query default x-scheme-handler/velto)" ] || fail "velto:// still has a handler"
[ "$(xdg-mime query default x-scheme-handler/other)" = other.desktop ] || fail "the other entry lost its scheme"
echo "install and uninstall: all checks passed"
