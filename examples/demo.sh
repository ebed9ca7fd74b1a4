#!/usr/bin/env bash
# The demo: a sample board of a few hundred callers, listed with ROLLCALL
# as a sysop would list it, without waiting for keys.
set -euo pipefail
bin=${1:-build/bin}
board=demo/board
rm -rf "$board"
"$bin/mkboard" "$board" --callers 300 --seed 1
echo "Sample board written to $(cd "$board" && pwd)"
echo
"$bin/rollcall" "/D:$board" < /dev/null | tee demo/rollcall.txt
echo
echo "The listing is also in $(pwd)/demo/rollcall.txt"
