#!/usr/bin/env bash
# Benchmarks, each measured side by side with a baseline in the same run, so
# that the ratios hold on a busy machine. Usage: bench/run.sh [build/bin]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
work=$(mktemp -d /tmp/sysopkit-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
rounds=${ROUNDS:-5}

now_us() { echo "${EPOCHREALTIME/./}"; }

# Runs a command rounds times, alternating with the baseline; prints the
# best time of each in microseconds.
best_of() {
  local rounds=${ROUNDS:-$rounds}
  local base_cmd=$1 cmd=$2 best_base= best_cmd= t0 t1
  for _ in $(seq "$rounds"); do
    t0=$(now_us); eval "$base_cmd"; t1=$(now_us)
    (( d = t1 - t0 )); [[ -z $best_base || $d -lt $best_base ]] && best_base=$d
    t0=$(now_us); eval "$cmd"; t1=$(now_us)
    (( d = t1 - t0 )); [[ -z $best_cmd || $d -lt $best_cmd ]] && best_cmd=$d
  done
  echo "$best_base $best_cmd"
}

peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null < /dev/null | tail -n 1; }

echo "BOARDSUM: the whole run beside 'cat USERS.DAT > /dev/null' on the same file"
printf '%10s %12s %12s %8s %14s\n' callers cat_ms boardsum_ms ratio peak_rss_kib
for callers in 1000 100000 1000000; do
  board=$work/board-$callers
  "$bin/mkboard" "$board" --callers "$callers" --seed 7 --birth-dates 0
  mkdir -p "$board/bbs" "$board/out"
  cp "$bin/boardsum" "$board/bbs/boardsum"
  cp "$board/BOARDSUM.FIL" "$board/bbs/"
  cat "$board/USERS.DAT" > /dev/null
  read -r base run < <(best_of "cat '$board/USERS.DAT' > /dev/null" \
                               "(cd '$board/out' && '$board/bbs/boardsum' < /dev/null > /dev/null)")
  peak=$(cd "$board/out" && peak_kib "$board/bbs/boardsum")
  awk -v n="$callers" -v b="$base" -v r="$run" -v p="$peak" \
    'BEGIN { printf "%10d %12.2f %12.2f %8.2f %14d\n", n, b/1000, r/1000, r/b, p }'
done

reference_bin=$(cd "$bin/../reference" && pwd)
echo
echo "TWINSCAN: indexed scan beside the pairwise reference, 20,000 callers"
board=$work/twins-20000
"$bin/mkboard" "$board" --callers 20000 --seed 9 --twins 1 --birth-dates 0
mkdir -p "$board/a" "$board/b"
read -r base run < <(ROUNDS=${SLOW_ROUNDS:-1} best_of \
  "(cd '$board/b' && '$reference_bin/twinscan_pairwise' '/D:$board' < /dev/null > /dev/null)" \
  "(cd '$board/a' && '$bin/twinscan' '/D:$board' < /dev/null > /dev/null)")
# The reports differ only in their Created line.
cmp -s <(sed 3d "$board/a/TWINSCAN.RPT") <(sed 3d "$board/b/TWINSCAN.RPT") && same=identical || same=DIFFERENT
awk -v b="$base" -v r="$run" -v s="$same" \
  'BEGIN { printf "pairwise %.0f ms, indexed %.2f ms: %.0fx faster; reports %s\n", b/1000, r/1000, b/r, s }'

echo
echo "TWINSCAN: 1,000,000 callers, about one in a thousand sharing a field, beside cat"
board=$work/twins-1000000
"$bin/mkboard" "$board" --callers 1000000 --seed 9 --twins 1 --birth-dates 0
mkdir -p "$board/out"
cat "$board/USERS.DAT" > /dev/null
read -r base run < <(best_of "cat '$board/USERS.DAT' > /dev/null" \
  "(cd '$board/out' && '$bin/twinscan' '/D:$board' < /dev/null > /dev/null)")
peak=$(cd "$board/out" && peak_kib "$bin/twinscan" "/D:$board")
pairs=$(( ($(wc -l < "$board/out/TWINSCAN.RPT") - 11) / 3 ))
awk -v b="$base" -v r="$run" -v p="$peak" -v n="$pairs" \
  'BEGIN { printf "cat %.2f ms, twinscan %.2f ms: ratio %.2f; %d pairs; peak %d KiB\n", b/1000, r/1000, r/b, n, p }'
