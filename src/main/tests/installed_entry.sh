#!/usr/bin/env bash
# Installs the program into a temporary prefix and checks what a desktop sees:
# the program, a valid desktop entry naming it and its icon, and the icons.
# Usage: installed_entry.sh <build dir> <application id>
set -euo pipefail
build=$1 app_id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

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
for category in Graphics 2DGraphics; do
  case ";$(value Categories)" in *";$category;"*) ;; *) fail "$category missing from '$(value Categories)'" ;; esac
done

for size in 32 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -f "$icon" ] || fail "no ${size}px icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}px icon has another size"
done
echo "installed entry and icons are in place"
