#!/usr/bin/env bash
# Builds the Debian package lumora-qr_VERSION_amd64.deb.
#   ./scripts/package.sh            installs what is missing, builds the programs in
#                                   build-package/ (no tests) and packs them there
#   ./scripts/package.sh BUILD_DIR  packs an existing build folder (the CI reuses build/)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

if [ $# -ge 1 ]; then
  build="$1"
else
  "$here/scripts/setup.sh"
  build="build-package"
  echo "== Building the programs (Release) in $here/$build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF -DLUMORA_BUILD_BENCH=OFF
fi
cmake --build "$build"

echo "== Packing the Debian package in $build"
(cd "$build" && cpack -G DEB)
deb="$(cd "$build" && ls -t lumora-qr_*_amd64.deb | head -n 1)"
echo "== Package: $build/$deb"
