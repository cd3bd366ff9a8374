#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (WENDREL_FUZZ), in one of two modes.
#
#   fuzz/run.sh BUILD_DIR [SECONDS_PER_TARGET] [TARGET...]
#     Exploration, for a developer before stopping: every target (or the
#     ones named) for a bounded time from its seed corpus, with a random
#     seed. New inputs gather in a scratch corpus in the build folder, kept
#     from one run to the next, never in the repository.
#
#   fuzz/run.sh --ci BUILD_DIR [TARGET...]
#     CI: the same verdict for the same code. Each target replays its
#     checked-in corpus (seeds and kept findings), then explores with a fixed
#     seed for a fixed number of inputs (fuzz/ci-runs). Every run starts from
#     the checked-in corpus only, and no clock bounds it: a slower machine
#     takes longer, it does not explore less.
#
# A finding fails the run after all targets have finished, and is printed
# with its reproducer.
#   FUZZ_JOBS: targets run at once (default: the number of processors)
#   FUZZ_TIMEOUT: seconds one input may take (default 10, 60 with --ci)
#   FUZZ_SEED: the seed of --ci (default 1)
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MODE=explore
if [[ "${1:-}" == --ci ]]; then
  MODE=ci
  shift
fi
BUILD_DIR="$(cd "${1:?build directory}" && pwd)"
shift
SECONDS_PER_TARGET=30
if [[ $MODE == explore && $# -gt 0 && "$1" =~ ^[0-9]+$ ]]; then
  SECONDS_PER_TARGET="$1"
  shift
fi
TARGETS=("$@")
if ((${#TARGETS[@]} == 0)); then
  mapfile -t TARGETS < <(find "$ROOT/fuzz/corpus" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | LC_ALL=C sort)
fi
WORK="$BUILD_DIR/fuzz-run"
[[ $MODE == ci ]] && WORK="$BUILD_DIR/fuzz-ci"
mkdir -p "$WORK"
export QT_QPA_PLATFORM=offscreen
# Qt seeds its hash tables at random; a fixed seed keeps every run's paths alike.
export QT_HASH_SEED=0
# Leaks are not findings here: Qt keeps caches for the life of the process.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

dictionary() {
  case "$1" in
    fuzz_utdf_* | fuzz_diagram_text) echo "$ROOT/fuzz/dict/utdf.dict" ;;
    fuzz_nmea) echo "$ROOT/fuzz/dict/nmea.dict" ;;
    fuzz_track_xml | fuzz_track_import) echo "$ROOT/fuzz/dict/trackxml.dict" ;;
  esac
}

# The inputs a target explores in CI (fuzz/ci-runs: "target runs" lines).
ci_runs() {
  local runs
  runs="$(awk -v t="$1" '$1 == t { print $2 }' "$ROOT/fuzz/ci-runs")"
  echo "${runs:-1000}"
}

# One target: its own scratch corpus, its findings in its own folder.
run_target() {
  local target="$1" program="$BUILD_DIR/fuzz/$1" seeds="$ROOT/fuzz/corpus/$1"
  local corpus="$WORK/$target/corpus" findings="$WORK/$target/findings"
  rm -rf "$findings"
  [[ $MODE == ci ]] && rm -rf "$corpus"
  mkdir -p "$corpus" "$findings"
  if [[ ! -x "$program" ]]; then
    echo "missing program $program" >"$WORK/$target/log"
    return 1
  fi
  local args=(-rss_limit_mb=2048 -max_len=65536 -detect_leaks=0 -print_final_stats=1 -artifact_prefix="$findings/")
  local dict
  dict="$(dictionary "$target")"
  [[ -n "$dict" ]] && args+=(-dict="$dict")
  if [[ $MODE == ci ]]; then
    # The checked-in inputs in name order, as a list: libFuzzer takes a
    # folder's files in the order the file system lists them, which differs
    # between machines. New inputs go to an empty scratch folder that is
    # never read back.
    local list="$WORK/$target/inputs" count
    find "$seeds" -maxdepth 1 -type f | LC_ALL=C sort | paste -sd, | tr -d "\n" >"$list"
    count="$(find "$seeds" -maxdepth 1 -type f | wc -l)"
    # -runs counts the replayed inputs too; nothing reloads the folder. The
    # values of comparisons (addresses, the temporary folder's random name)
    # are no source of mutations here.
    args+=(-seed="${FUZZ_SEED:-1}" -runs=$((count + $(ci_runs "$target"))) -reload=0 -use_cmp=0 -use_memmem=0
           -seed_inputs=@"$list" -timeout="${FUZZ_TIMEOUT:-60}")
    # Comparisons of addresses reach the coverage: without address-space
    # randomisation a program's addresses are the same from run to run.
    local fixed=()
    setarch "$(uname -m)" -R true 2>/dev/null && fixed=(setarch "$(uname -m)" -R)
    "${fixed[@]}" "$program" "${args[@]}" "$corpus" >"$WORK/$target/log" 2>&1
  else
    args+=(-max_total_time="$SECONDS_PER_TARGET" -timeout="${FUZZ_TIMEOUT:-10}")
    "$program" "${args[@]}" "$corpus" "$seeds" >"$WORK/$target/log" 2>&1
  fi
}
export -f run_target dictionary ci_runs
export ROOT BUILD_DIR WORK SECONDS_PER_TARGET MODE

printf '%s\n' "${TARGETS[@]}" | xargs -P "${FUZZ_JOBS:-$(nproc)}" -I{} bash -c 'run_target {} || touch "$WORK/{}/failed"'

status=0
for target in "${TARGETS[@]}"; do
  log="$WORK/$target/log"
  # The final line without its speed and memory, which vary from run to run.
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 | sed -E 's/[[:space:]]+(exec\/s|rss):.*$//')"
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
