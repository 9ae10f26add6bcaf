#!/usr/bin/env bash
# The long run of the fuzz targets: each for SECONDS (default 600) from the committed
# seeds, printing executions, executions per second and the coverage reached (cov:
# edges, ft: features, corpus: inputs kept). Fails when a target finds a fault; the
# input is kept in build-fuzz/artifacts/.
#   bench/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
exec "$ROOT/fuzz/run.sh" "$seconds" "$@"
