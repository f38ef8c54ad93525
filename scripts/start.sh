#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumora QR: the desktop window
# when a display is there, otherwise the browser front end on 127.0.0.1.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$here/build/host/qr_desktop" ]; then
  echo "== Starting the Lumora QR window"
  exec "$here/build/host/qr_desktop"
fi
echo "== No display found: starting Lumora QR for the browser"
exec "$here/build/cli/lumora-qr" serve "$@"
