#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumora QR.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh"

out="${XDG_DATA_HOME:-$HOME/.local/share}/app.lumora.qr"
mkdir -p "$out"
sample="$out/Beispiel-QR-Code.svg"
"$here/build/cli/lumora-qr" svg -o "$sample" "https://www.example.com/angebot"
echo "== Beispiel-QR-Code gezeichnet: $sample"
