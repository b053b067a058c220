#!/usr/bin/env bash
# With no display to open, the program says so and ends with status 101.
# Usage: without_display.sh <program>
set -uo pipefail
errors=$(env -u DISPLAY -u WAYLAND_DISPLAY GDK_BACKEND=x11 "$1" 2>&1 >/dev/null)
status=$?
[ "$status" -eq 101 ] || { echo "FAIL: status $status, expected 101; said: $errors" >&2; exit 1; }
case "$errors" in
  "Failed to initialize gtk backend!: "?*) echo "ok: $errors" ;;
  *) echo "FAIL: said '$errors'" >&2; exit 1 ;;
esac
