#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (WENDREL_FUZZ) for a bounded time
# from its seed corpus. New inputs go to a scratch corpus in the build
# folder, never into the repository. A finding fails the run after all
# targets have had their time, and is printed with its reproducer.
# Usage: fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]
#   FUZZ_JOBS: targets run at once (default: the number of processors)
#   FUZZ_TIMEOUT: seconds one input may take (default 10; more on a busy machine)
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="$(cd "${1:?build directory}" && pwd)"
SECONDS_PER_TARGET="${2:-30}"
shift $(($# < 2 ? $# : 2))
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
  mapfile -t TARGETS < <(find "$ROOT/fuzz/corpus" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
fi
WORK="$BUILD_DIR/fuzz-run"
mkdir -p "$WORK"
export QT_QPA_PLATFORM=offscreen
# Leaks are not findings here: Qt keeps caches for the life of the process.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

dictionary() {
  case "$1" in
    fuzz_utdf_*) echo "$ROOT/fuzz/dict/utdf.dict" ;;
    fuzz_nmea) echo "$ROOT/fuzz/dict/nmea.dict" ;;
  esac
}

# One target: its own scratch corpus, its findings in its own folder.
run_target() {
  local target="$1" program="$BUILD_DIR/fuzz/$1"
  local corpus="$WORK/$target/corpus" findings="$WORK/$target/findings"
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  local args=(-max_total_time="$SECONDS_PER_TARGET" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -max_len=65536
              -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$findings/")
  local dict
  dict="$(dictionary "$target")"
  [[ -n "$dict" ]] && args+=(-dict="$dict")
  if [[ ! -x "$program" ]]; then
    echo "missing program $program" >"$WORK/$target/log"
    return 1
  fi
  "$program" "${args[@]}" "$corpus" "$ROOT/fuzz/corpus/$target" >"$WORK/$target/log" 2>&1
}
export -f run_target dictionary
export ROOT BUILD_DIR WORK SECONDS_PER_TARGET

printf '%s\n' "${TARGETS[@]}" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_target {} || touch "$WORK/{}/failed"'

status=0
for target in "${TARGETS[@]}"; do
  log="$WORK/$target/log"
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1)"
  if [[ ! -e "$WORK/$target/failed" ]]; then
    echo "$target: ${done_line:-finished}"
    continue
  fi
  status=1
  rm -f "$WORK/$target/failed"
  echo "==== $target FOUND A FAULT"
  grep -E 'ERROR: |Broken promise|runtime error|SUMMARY' "$log" | head -20
  sed -n '/==== Broken promise/,/^$/p' "$log" | head -40
  for artifact in "$WORK/$target/findings"/*; do
    [[ -e "$artifact" ]] || { echo "(no input was kept; the whole log is $log)"; continue; }
    echo "Input ($(stat -c %s "$artifact") bytes), as hex:"
    od -A x -t x1z -v "$artifact" | head -64
    echo "Reproduce with:"
    echo "  $BUILD_DIR/fuzz/$target $artifact"
    echo "Once fixed, keep it in fuzz/corpus/$target/ named for the fault."
  done
  echo "The whole report: $log"
done
exit $status
