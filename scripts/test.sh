#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, checks the format
# and the lint of the C++ sources, runs every test and each fuzz target for a
# short while (build-fuzz/, clang with sanitizers), then packs, installs, tries
# and removes the Debian package.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" -DLUMORA_WERROR=ON
"$here/scripts/check_code.sh"
echo "== Running the tests"
cd "$here/build"
ctest --output-on-failure -j "$(nproc)"
echo "== Fuzz smoke test: every target for 20 s"
"$here/scripts/fuzz.sh" all 20 --fresh
echo "== Testing the Debian package"
"$here/scripts/test-package.sh" "$here/build"
