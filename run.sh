#!/usr/bin/env bash
# Builds (installing the Debian packages it needs) and starts Wendrel.
# Usage: ./run.sh [FILE]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$ROOT/tools/setup.sh" "$ROOT/build"
exec "$ROOT/build/apps/Wendrel" "$@"
