#!/usr/bin/env bash
# Benchmarks, each measured side by side with a baseline in the same run, so
# that the ratios hold on a busy machine. Usage: bench/run.sh [build/bin]
#   ROUNDS        rounds of each pair (best of them counts; default 5)
#   BENCH_SIZES   board sizes in callers (default "1000 100000 1000000")
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
reference_bin=$(cd "$bin/../reference" && pwd)
work=$(mktemp -d /tmp/sysopkit-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
rounds=${ROUNDS:-5}
sizes=${BENCH_SIZES:-"1000 100000 1000000"}
big=${sizes##* }  # the largest board, for the rows of one size

# dosemu2's lock base: an empty stand-in for /tmp for the plain rows, and one
# where dosemu2 has run (its per-user folder with lock folders of others in
# it) for the rows that say so. The machine's own /tmp/dosemu2_<uid> is never
# touched.
plain_tmp=$work/tmp-plain
dosemu2_tmp=$work/tmp-dosemu2
# dosemu2's per-user folder under $1, with lock folders of others in it.
with_dosemu2_base() {
  mkdir -p "$1/dosemu2_$(id -u)/dosemu2_sh/\\srv\\bbs\\OTHER.DAT" "$1/dosemu2_$(id -u)/dosemu2_ex"
}
mkdir -p "$plain_tmp"
with_dosemu2_base "$dosemu2_tmp"
export SYSOPKIT_DOSEMU2_TMP=$plain_tmp

now_us() { echo "${EPOCHREALTIME/./}"; }

# Runs a command rounds times, alternating with the baseline; prints the
# best time of each in microseconds.
best_of() {
  local base_cmd=$1 cmd=$2 best_base= best_cmd= t0 t1 d
  for _ in $(seq "$rounds"); do
    t0=$(now_us); eval "$base_cmd"; t1=$(now_us)
    (( d = t1 - t0 )); [[ -z $best_base || $d -lt $best_base ]] && best_base=$d
    t0=$(now_us); eval "$cmd"; t1=$(now_us)
    (( d = t1 - t0 )); [[ -z $best_cmd || $d -lt $best_cmd ]] && best_cmd=$d
  done
  echo "$best_base $best_cmd"
}

# Peak resident memory of a command, in KiB.
peak_kib() { /usr/bin/time -f '%M' bash -c "$1" 2>&1 >/dev/null | tail -n 1; }

# One row: what, size, baseline name and command, program command, target.
row() {
  local what=$1 size=$2 base_name=$3 base_cmd=$4 cmd=$5 target=$6 base run
  read -r base run < <(best_of "$base_cmd" "$cmd")
  awk -v w="$what" -v n="$size" -v bn="$base_name" -v b="$base" -v r="$run" -v t="$target" \
    'BEGIN { printf "%-34s %9s %12s %9.2f ms %9.2f ms %7.2fx  (target %s)\n", w, n, bn, b/1000, r/1000, r/b, t }'
}

board_of() {
  local callers=$1 board=$work/board-$1
  if [ ! -d "$board" ]; then
    "$bin/mkboard" "$board" --callers "$callers" --seed 9 --twins 1 --birth-dates 0 > /dev/null
    mkdir -p "$board/bbs" "$board/out"
    cp "$bin/boardsum" "$board/bbs/boardsum"
    cp "$board/BOARDSUM.FIL" "$board/bbs/"
    "$bin/rollcall" "/D:$board" < /dev/null > "$board/listing.txt"
  fi
  echo "$board"
}

printf '%-34s %9s %12s %12s %12s %8s\n' run callers baseline baseline_time program_time ratio
for callers in $sizes; do
  board=$(board_of "$callers")
  cat "$board/USERS.DAT" > /dev/null
  row "BOARDSUM" "$callers" cat "cat '$board/USERS.DAT' > /dev/null" \
    "(cd '$board/out' && '$board/bbs/boardsum' < /dev/null > /dev/null)" "1.2x"
  row "TWINSCAN" "$callers" cat "cat '$board/USERS.DAT' > /dev/null" \
    "(cd '$board/out' && '$bin/twinscan' '/D:$board' < /dev/null > /dev/null)" "1.5x"
  row "ROLLCALL, keys at end, to null" "$callers" "cat listing" "cat '$board/listing.txt' > /dev/null" \
    "'$bin/rollcall' '/D:$board' < /dev/null > /dev/null" "2x"
done

board=$(board_of "$big")
row "UPLIFT, caller in the middle" "$big" cat "cat '$board/USERS.DAT' > /dev/null" \
  "'$bin/uplift' '/D:$board' '/U:$board' /S:100 < /dev/null > /dev/null" "1.5x"
small=$(board_of 1000)
row "GATEKEEP, start to end" 1 /bin/true "/bin/true" \
  "'$bin/gatekeep' '/D:$small' /S:50 < /dev/null > /dev/null || true" "1.5x"

# The rows with dosemu2's lock base under the folder $1 (one that stands
# for /tmp), beside the same runs without it.
dosemu2_rows() {
  local tmp=$1 board
  board=$(board_of "$big")
  row "TWINSCAN, dosemu2 base / cat" "$big" cat "cat '$board/USERS.DAT' > /dev/null" \
    "(cd '$board/out' && SYSOPKIT_DOSEMU2_TMP='$tmp' '$bin/twinscan' '/D:$board' < /dev/null > /dev/null)" "3x"
  row "BOARDSUM, dosemu2 base / without" "$big" without \
    "(cd '$board/out' && '$board/bbs/boardsum' < /dev/null > /dev/null)" \
    "(cd '$board/out' && SYSOPKIT_DOSEMU2_TMP='$tmp' '$board/bbs/boardsum' < /dev/null > /dev/null)" "1.2x"
  row "ROLLCALL, dosemu2 base / without" "$big" without \
    "'$bin/rollcall' '/D:$board' < /dev/null > /dev/null" \
    "SYSOPKIT_DOSEMU2_TMP='$tmp' '$bin/rollcall' '/D:$board' < /dev/null > /dev/null" "1.2x"
}

echo
echo "With dosemu2's lock base present (it has run on the machine), beside the same run without it:"
dosemu2_rows "$dosemu2_tmp"

# Where /tmp is a tmpfs (as on many systems), dosemu2's lock folders cost
# far less to make and remove than on a disk: the same rows with the base
# on one, when the machine has /dev/shm.
if shm=$(mktemp -d /dev/shm/sysopkit-bench-XXXXXX 2>/dev/null); then
  trap 'rm -rf "$work" "$shm"' EXIT
  with_dosemu2_base "$shm"
  echo
  echo "The same with dosemu2's lock base on a tmpfs:"
  dosemu2_rows "$shm"
fi

# A board that never runs in dosemu2, on a machine where dosemu2 once ran:
# SYSOPKIT_DOSEMU2=no beside the default, which takes dosemu2's lock folders.
echo
echo "dosemu2's lock base present, the default beside SYSOPKIT_DOSEMU2=no (the board not in dosemu2):"
small=$(board_of 1000)
board=$(board_of "$big")
row "GATEKEEP, lock folders / no" 1 "DOSEMU2=no" \
  "SYSOPKIT_DOSEMU2=no SYSOPKIT_DOSEMU2_TMP='$dosemu2_tmp' '$bin/gatekeep' '/D:$small' /S:50 < /dev/null > /dev/null || true" \
  "SYSOPKIT_DOSEMU2_TMP='$dosemu2_tmp' '$bin/gatekeep' '/D:$small' /S:50 < /dev/null > /dev/null || true" "-"
row "UPLIFT, lock folders / no" 1000 "DOSEMU2=no" \
  "SYSOPKIT_DOSEMU2=no SYSOPKIT_DOSEMU2_TMP='$dosemu2_tmp' '$bin/uplift' '/D:$small' '/U:$small' /S:100 < /dev/null > /dev/null" \
  "SYSOPKIT_DOSEMU2_TMP='$dosemu2_tmp' '$bin/uplift' '/D:$small' '/U:$small' /S:100 < /dev/null > /dev/null" "-"
row "TWINSCAN, lock folders / no" "$big" "DOSEMU2=no" \
  "(cd '$board/out' && SYSOPKIT_DOSEMU2=no SYSOPKIT_DOSEMU2_TMP='$dosemu2_tmp' '$bin/twinscan' '/D:$board' < /dev/null > /dev/null)" \
  "(cd '$board/out' && SYSOPKIT_DOSEMU2_TMP='$dosemu2_tmp' '$bin/twinscan' '/D:$board' < /dev/null > /dev/null)" "-"

echo
echo "Peak memory, $big callers (KiB):"
board=$(board_of "$big")
printf '  %-10s %8s\n' boardsum "$(peak_kib "cd '$board/out' && '$board/bbs/boardsum' < /dev/null")"
printf '  %-10s %8s  (target 40960)\n' twinscan "$(peak_kib "cd '$board/out' && '$bin/twinscan' '/D:$board' < /dev/null")"
printf '  %-10s %8s\n' rollcall "$(peak_kib "'$bin/rollcall' '/D:$board' < /dev/null")"
printf '  %-10s %8s\n' uplift "$(peak_kib "'$bin/uplift' '/D:$board' '/U:$board' /S:100 < /dev/null")"
printf '  %-10s %8s\n' gatekeep "$(peak_kib "'$bin/gatekeep' '/D:$board' /S:50 < /dev/null || true")"

echo
echo "TWINSCAN: indexed scan beside the pairwise reference, 20,000 callers"
board=$work/twins-20000
"$bin/mkboard" "$board" --callers 20000 --seed 9 --twins 1 --birth-dates 0 > /dev/null
mkdir -p "$board/a" "$board/b"
read -r base run < <(rounds=${SLOW_ROUNDS:-1} best_of \
  "(cd '$board/b' && '$reference_bin/twinscan_pairwise' '/D:$board' < /dev/null > /dev/null)" \
  "(cd '$board/a' && '$bin/twinscan' '/D:$board' < /dev/null > /dev/null)")
# The reports differ only in their Created line.
cmp -s <(sed 3d "$board/a/TWINSCAN.RPT") <(sed 3d "$board/b/TWINSCAN.RPT") && same=identical || same=DIFFERENT
awk -v b="$base" -v r="$run" -v s="$same" \
  'BEGIN { printf "pairwise %.0f ms, indexed %.2f ms: %.0fx faster; reports %s\n", b/1000, r/1000, b/r, s }'
