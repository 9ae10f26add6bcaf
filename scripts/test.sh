#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
"$ROOT/scripts/build.sh"
BUILD_DIR="${BUILD_DIR:-$ROOT/build}"
# The fuzz targets briefly, in a clang build of their own (build-fuzz/).
"$ROOT/fuzz/run.sh" "${FUZZ_SECONDS:-15}"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure -j2 --timeout 600
