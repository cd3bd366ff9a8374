#!/usr/bin/env bash
# Builds (installing the Debian packages it needs) and runs every test.
# BUILD_DIR and extra cmake arguments may be given for other configurations.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
"$ROOT/tools/setup.sh" "$BUILD_DIR" "$@"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
