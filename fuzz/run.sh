#!/usr/bin/env bash
# Runs every fuzz target for a while on its seed corpus and reports the
# executions and findings. Usage: fuzz/run.sh BUILD_DIR SECONDS
set -uo pipefail
build=$(cd "${1:-build-fuzz}" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
# The targets' scratch folders live in one of the run's own, gone at the end
# even when a target ends on a finding.
export TMPDIR
TMPDIR=$(mktemp -d "$build/scratch.XXXXXX")
trap 'rm -rf "$TMPDIR"' EXIT
findings=0
printf '%-20s %12s %10s %8s\n' target executions exec/s findings
for target in fuzz_text fuzz_text_file fuzz_config fuzz_bulletins fuzz_twinscan fuzz_drop_rewrite fuzz_paths fuzz_ansipage; do
  max_len=4096
  case $target in
    fuzz_twinscan|fuzz_bulletins) max_len=9000 ;;  # up to 35 records
    fuzz_ansipage) max_len=16384 ;;  # a bulletin and more
  esac
  corpus=$build/corpus/$target
  out=$build/findings/$target
  mkdir -p "$corpus" "$out"
  log=$build/$target.log
  "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$out/" "$corpus" "$here/corpus/$target" > "$log" 2>&1
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  found=$(find "$out" -type f | wc -l)
  findings=$((findings + found))
  printf '%-20s %12s %10s %8s\n' "$target" "${runs:-?}" "${speed:-?}" "$found"
  if [ "$found" -gt 0 ] || [ -z "$runs" ]; then
    echo "--- $target: see $log and $out" >&2
    tail -n 30 "$log" >&2
    findings=$((findings + 1))
  fi
done
[ "$findings" -eq 0 ]
