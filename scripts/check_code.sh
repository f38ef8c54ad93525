#!/usr/bin/env bash
# The code checks of the test command: every C++ source formatted as the root
# .clang-format says, and the bugprone and performance lint of .clang-tidy over
# core/, json/, presets/, batch/ and app/ (needs build/compile_commands.json).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

echo "== Checking the format of the C++ sources"
git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== Linting core/, json/, presets/, batch/ and app/"
# One clang-tidy per core, a few files each; any finding fails the check.
git ls-files -z -- 'core/*.cpp' 'json/*.cpp' 'presets/*.cpp' 'batch/*.cpp' 'app/*.cpp' |
  xargs -0 -n 4 -P "$(nproc)" clang-tidy -p build --quiet
echo "== Format and lint clean"
