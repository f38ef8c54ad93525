#!/usr/bin/env bash
# Builds the fuzz targets (clang, ASan + UBSan, libFuzzer) into build-fuzz/ and
# runs one target or all of them for SECONDS each.
#
#   scripts/fuzz.sh [TARGET|all] [SECONDS] [--fresh]   (default: all, 300 s per target)
#
# TARGET: csv, xlsx, presets, url_payload, logo, page_commands. Each target
# keeps its corpus in build-fuzz/corpus/TARGET (it grows from run to run) and
# starts from the seeds in fuzz/seeds/TARGET and build-fuzz/fuzz/seeds/TARGET.
# With --fresh (the test command's smoke run) a target starts from the seeds
# alone and keeps nothing: replaying a grown corpus can take minutes (the page
# target reads about two inputs a second), and a libFuzzer run always reads
# its whole corpus before the time limit counts.
# The run fails (exit 1) when a target crashes, leaks, trips a sanitizer or a
# checked promise, runs out of memory or takes too long on one input; the input
# is kept in build-fuzz/findings/TARGET/ and the command that replays it is
# printed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

all_targets=(csv xlsx presets url_payload logo page_commands)
target="${1:-all}"
seconds="${2:-300}"
fresh=no
if [ "${3:-}" = --fresh ]; then
  fresh=yes
elif [ -n "${3:-}" ]; then
  echo "Unknown option '$3' (only --fresh)" >&2
  exit 2
fi
if [ "$target" = all ]; then
  targets=("${all_targets[@]}")
elif [[ " ${all_targets[*]} " == *" $target "* ]]; then
  targets=("$target")
else
  echo "Unknown target '$target'. Targets: ${all_targets[*]} (or all)" >&2
  exit 2
fi
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "SECONDS must be a positive whole number, not '$seconds'" >&2
  exit 2
fi

# Per target: dictionary, largest input (bytes), memory limit (MB), time limit per input (s).
settings() {
  case "$1" in
    csv) echo "csv.dict 16384 2048 10" ;;
    xlsx) echo "xml.dict 65536 2048 20" ;;
    presets) echo "presets.dict 65536 2048 10" ;;
    url_payload) echo "url.dict 4096 2048 5" ;;
    logo) echo "logo.dict 65536 2048 20" ;;
    page_commands) echo "page_commands.dict 65536 2048 30" ;;
  esac
}

build=build-fuzz
echo "== Building the fuzz targets in $here/$build (clang, ASan + UBSan)"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DLUMORA_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_WERROR=ON
fi
cmake --build "$build" --target fuzz_seeds "${targets[@]/#/fuzz_}"

# Files the targets write (state files, batch archives) go to memory when it can take them.
scratch_root=/dev/shm
[ -d "$scratch_root" ] && [ -w "$scratch_root" ] || scratch_root="${TMPDIR:-/tmp}"
scratch="$(mktemp -d "$scratch_root/lumora-fuzz.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

failed=()
summary=()
for t in "${targets[@]}"; do
  read -r dict max_len rss timeout <<<"$(settings "$t")"
  corpus="$build/corpus/$t"
  [ "$fresh" = yes ] && corpus="$scratch/$t.corpus"
  findings="$build/findings/$t"
  mkdir -p "$corpus" "$findings" "$scratch/$t"
  # Text seeds live in the repository, binary ones (workbooks) are made at build time.
  seeds=()
  [ -d "fuzz/seeds/$t" ] && seeds+=("fuzz/seeds/$t")
  [ -d "$build/fuzz/seeds/$t" ] && seeds+=("$build/fuzz/seeds/$t")
  # Extra dictionaries are merged into one file, as libFuzzer takes one.
  merged="$scratch/$t.dict"
  cat "fuzz/dict/$dict" >"$merged"
  case "$t" in presets | page_commands) cat fuzz/dict/json.dict >>"$merged" ;; esac
  log="$findings/last-run.log"
  echo "== Fuzzing $t for $seconds s (inputs up to $max_len bytes, $rss MB, $timeout s per input)"
  status=0
  TMPDIR="$scratch/$t" "$build/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" \
    -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb="$rss" -timeout="$timeout" \
    -dict="$merged" -artifact_prefix="$findings/" -print_final_stats=1 >"$log" 2>&1 || status=$?
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  files="$(find "$corpus" -type f | wc -l)"
  bytes="$(du -sb "$corpus" | cut -f1)"
  # Coverage at the end: edges (cov), features (ft) and the inputs that hold them.
  reached="$(sed -n 's/^#[0-9]*[[:space:]]*DONE[[:space:]]*cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\).*/cov \1, ft \2, \3 inputs kept/p' "$log" | tail -1)"
  line="$t: ${runs:-?} inputs, ${speed:-?}/s, ${reached:-cov ?}, corpus $files files ($bytes bytes)"
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    line+=" — FAILED"
    grep -E "ERROR: |SUMMARY: |Promise broken|runtime error|Test unit written" "$log" | head -20 || true
    reproducer="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -1)"
    if [ -n "$reproducer" ] && [ -f "$reproducer" ]; then
      echo "   replay: $build/fuzz/fuzz_$t $reproducer"
      if [ "$(stat -c %s "$reproducer")" -le 16384 ]; then
        echo "   input (base64): $(base64 -w0 "$reproducer")"
      fi
    fi
    echo "   full log: $log"
  fi
  echo "   $line"
  summary+=("$line")
done

echo "== Fuzzing summary"
printf '   %s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "== Findings in: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
