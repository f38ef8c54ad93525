#!/usr/bin/env bash
# The package test: packs the programs of a build folder (default build/) into the
# Debian package, checks it with lintian, installs it with apt-get, tries the installed
# programs and data files, and removes the package again, leaving nothing behind.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
apt_get() { "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q "$@"; }

"$here/scripts/package.sh" "$build"
deb="$(ls -t "$build"/lumora-qr_*_amd64.deb | head -n 1)"
echo "== $(basename "$deb"): $(du -k "$deb" | cut -f1) KB"
dpkg-deb --field "$deb" Package Version Depends

echo "== lintian"
lintian --fail-on error --info --display-level '>=warning' "$deb"

echo "== Installing the package"
if dpkg-query -W -f='${Status}' lumora-qr 2>/dev/null | grep -q 'install ok installed'; then
  echo "lumora-qr is installed already; the test replaces it and removes it at the end"
fi
apt_get install --reinstall "$deb"
mapfile -t files < <(dpkg-query -L lumora-qr | while read -r path; do [ -f "$path" ] && echo "$path"; done)
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== The installed programs"
[ "$(command -v lumora-qr)" = /usr/bin/lumora-qr ]
[ -x /usr/bin/qr_desktop ]
/usr/bin/lumora-qr --version
/usr/bin/lumora-qr --version | grep -q "$(dpkg-query -W -f='${Version}' lumora-qr)"
for program in /usr/bin/lumora-qr /usr/bin/qr_desktop; do
  if ldd "$program" | grep -q 'not found'; then
    ldd "$program" | grep 'not found'
    echo "$program misses a library the package does not depend on" >&2
    exit 1
  fi
done

echo "== A code drawn and read back with the installed program"
export XDG_DATA_HOME="$work/data"
payload="https://www.example.com/paket?utm_source=ci"
/usr/bin/lumora-qr png --size 620 -o "$work/code.png" "$payload"
/usr/bin/lumora-qr check "$work/code.png" --expect "$payload"
/usr/bin/lumora-qr svg -o "$work/code.svg" "$payload"
if command -v zbarimg >/dev/null; then
  [ "$(zbarimg --quiet --raw "$work/code.png" 2>/dev/null)" = "$payload" ]
  echo "zbarimg reads the same text"
fi

echo "== Desktop entry, AppStream data, icons, manual pages, completion"
desktop-file-validate /usr/share/applications/app.lumora.qr.desktop
appstreamcli validate --no-net /usr/share/metainfo/app.lumora.qr.metainfo.xml
for size in 16 24 32 48 64 128 256 512; do
  python3 - "/usr/share/icons/hicolor/${size}x$size/apps/app.lumora.qr.png" "$size" <<'PY'
import struct, sys
head = open(sys.argv[1], "rb").read(24)
size = int(sys.argv[2])
if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (size, size):
    sys.exit(f"{sys.argv[1]} is no {size} x {size} PNG")
PY
done
grep -q '<svg' /usr/share/icons/hicolor/scalable/apps/app.lumora.qr.svg
# The manual pages as packed (a slim system may leave /usr/share/man out when installing).
for page in lumora-qr qr_desktop; do
  warnings="$(MANWIDTH=80 man --warnings -E UTF-8 -l "$build/packaging/man/$page.1.gz" 2>&1 >/dev/null)"
  if [ -n "$warnings" ]; then echo "$warnings" >&2; exit 1; fi
done
completion="$(bash -c 'source /usr/share/bash-completion/bash_completion
  source /usr/share/bash-completion/completions/lumora-qr
  COMP_WORDS=(lumora-qr svg --dot-style cl); COMP_CWORD=3; COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
  _lumora_qr; echo "${COMPREPLY[*]}"')"
[ "$completion" = classy-rounded ]

echo "== The installed window opens (Xvfb)"
# Started as the menu entry starts it; its window must appear within 30 seconds.
HOME="$work" xvfb-run -a bash -c '
  /usr/bin/qr_desktop >"$1/window.log" 2>&1 &
  window=$!
  for _ in $(seq 60); do
    if xdotool search --name "^Lumora QR\$" >/dev/null 2>&1; then kill "$window"; wait "$window"; exit 0; fi
    if ! kill -0 "$window" 2>/dev/null; then break; fi
    sleep 0.5
  done
  kill "$window" 2>/dev/null
  cat "$1/window.log"
  echo "the installed qr_desktop showed no window" >&2
  exit 1' _ "$work"
echo "the window \"Lumora QR\" opened"

echo "== Removing the package"
apt_get purge lumora-qr
if dpkg-query -W -f='${Status}' lumora-qr 2>/dev/null | grep -q 'installed'; then
  echo "lumora-qr is still installed" >&2
  exit 1
fi
left=0
for path in "${files[@]}"; do
  if [ -e "$path" ]; then echo "left behind: $path" >&2; left=1; fi
done
[ "$left" -eq 0 ]
echo "== Package test passed: installed, used and removed without a trace"
