#!/usr/bin/env bash
# Shared set-up for run.sh, test.sh and CI: install missing Debian packages,
# configure and build incrementally.
# Usage: tools/setup.sh BUILD_DIR [extra cmake arguments...]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${1:?build directory}"
shift

mapfile -t PACKAGES < <(grep -v '^\s*#' "$ROOT/packages.txt" | sed 's/\s.*//' | grep -v '^$')
MISSING=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    MISSING+=("$p")
  fi
done
if ((${#MISSING[@]})); then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${MISSING[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${MISSING[@]}" >/dev/null
  else
    echo "These Debian packages are missing; install them as root:" >&2
    echo "  sudo apt-get install ${MISSING[*]}" >&2
    exit 1
  fi
fi

JOBS="${JOBS:-$(nproc)}"
if [[ ! -f "$BUILD_DIR/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
fi
cmake --build "$BUILD_DIR" -j "$JOBS"
