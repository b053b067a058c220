#!/usr/bin/env bash
# Installs the program into a temporary prefix and checks what a desktop sees:
# the program, a valid desktop entry naming it and its icon, the icons, and the
# program's window, which the desktop pairs with the entry by its names.
# Runs under an X server of its own (scripts/with-xvfb).
# Usage: installed_entry.sh <build dir> <application id>
set -euo pipefail
build=$1 app_id=$2
prefix=$(mktemp -d)
program_pid=
cleanup() {
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null; wait "$program_pid" 2>/dev/null || true; fi
  rm -rf "$prefix"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$prefix/bin/tindrel-studio" ] || fail "no program in bin/"
entry="$prefix/share/applications/$app_id.desktop"
[ -f "$entry" ] || fail "no desktop entry $entry"
desktop-file-validate "$entry" || fail "the desktop entry does not validate"

value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Name)" = "Tindrel Studio" ] || fail "Name is '$(value Name)'"
[ "$(value Exec)" = "tindrel-studio" ] || fail "Exec is '$(value Exec)'"
[ "$(value Icon)" = "$app_id" ] || fail "Icon is '$(value Icon)'"
[ "$(value StartupWMClass)" = "$app_id" ] || fail "StartupWMClass is '$(value StartupWMClass)'"
for category in Graphics 2DGraphics; do
  case ";$(value Categories)" in *";$category;"*) ;; *) fail "$category missing from '$(value Categories)'" ;; esac
done

for size in 32 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -f "$icon" ] || fail "no ${size}px icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}px icon has another size"
done
# The window's class names the entry on X11. Its instance name is the program name,
# which GTK also gives the window as its app id on Wayland, where the desktop looks
# for the entry by that id.
export XDG_CONFIG_HOME="$prefix/config" XDG_DATA_HOME="$prefix/data" XDG_CACHE_HOME="$prefix/cache"
"$prefix/bin/tindrel-studio" >/dev/null 2>&1 &
program_pid=$!
window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n 1) || fail "the program showed no window"
wm_class=$(xprop -id "$window" WM_CLASS)
expected="WM_CLASS(STRING) = \"$app_id\", \"$app_id\""
[ "$wm_class" = "$expected" ] || fail "the window has $wm_class, expected $expected"
echo "installed entry, icons and the window's names are in place"
