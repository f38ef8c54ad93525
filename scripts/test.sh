#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test,
# then each fuzz target for a short while (build-fuzz/, clang with sanitizers).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
"$here/scripts/build.sh" -DLUMORA_WERROR=ON
echo "== Running the tests"
cd "$here/build"
ctest --output-on-failure -j "$(nproc)"
echo "== Fuzz smoke test: every target for 20 s"
"$here/scripts/fuzz.sh" all 20 --fresh
