#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, checks the format
# and the lint of the C++ sources, runs every test, then packs, installs, tries
# and removes the Debian package.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" -DLUMORA_WERROR=ON
"$here/scripts/check_code.sh"
echo "== Running the tests"
cd "$here/build"
ctest --output-on-failure -j "$(nproc)"
echo "== Testing the Debian package"
"$here/scripts/test-package.sh" "$here/build"
