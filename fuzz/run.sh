#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (a build of their own; the
# normal build is not touched) and runs each one for SECONDS (default 15) from its
# committed seeds in fuzz/corpus/<target>/, then prints executions and coverage per
# target. Fails as soon as a target reports a crash, undefined behaviour, a memory
# error, a timeout or a broken check; the input that showed it is kept in
# build-fuzz/artifacts/ and printed as hex.
#   fuzz/run.sh [SECONDS] [TARGET...]      targets: frame request delta params
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${1:-15}"
shift || true
TARGETS=("$@")
[ "${#TARGETS[@]}" -gt 0 ] || TARGETS=(frame request delta params)

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DBRONTIDE_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]/#/fuzz_}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$BUILD/artifacts"
printf '%-8s %12s %10s %8s %8s %8s\n' target executions exec/s cov ft corpus
for target in "${TARGETS[@]}"; do
  mkdir -p "$work/$target"
  log="$work/$target.log"
  # New inputs go to the first folder (temporary); the committed seeds stay as they are.
  if ! "$BUILD/fuzz/fuzz_$target" -max_total_time="$SECONDS_EACH" -timeout=25 -rss_limit_mb=2048 \
      -max_len=16384 -print_final_stats=1 -artifact_prefix="$BUILD/artifacts/$target-" \
      "$work/$target" "$ROOT/fuzz/corpus/$target" >"$log" 2>&1; then
    echo "fuzz_$target FAILED:" >&2
    tail -n 60 "$log" >&2
    for found in "$BUILD/artifacts/$target-"*; do
      [ -f "$found" ] || continue
      echo "input $found:" >&2
      od -An -tx1 -v "$found" | head -n 64 >&2
    done
    exit 1
  fi
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  last="$(grep -E '^#[0-9]+' "$log" | grep ' cov: ' | tail -n 1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  corpus="$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")"
  printf '%-8s %12s %10s %8s %8s %8s\n' "$target" "${executions:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corpus:-?}"
done
