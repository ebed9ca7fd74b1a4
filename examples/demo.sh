#!/usr/bin/env bash
# The demo: a sample board of a few hundred callers, BOARDSUM run on it as a
# sysop runs it (BOARDSUM.FIL beside the program), and the bulletins left in
# one folder. ROLLCALL then lists the board without waiting for keys.
set -euo pipefail
bin=${1:-build/bin}
demo=$(pwd)/demo
rm -rf "$demo"
mkdir -p "$demo/bbs" "$demo/bulletins"

"$bin/mkboard" "$demo/board" --callers 300 --seed 1
# The sysop's program folder: the program with its configuration beside it.
cp "$bin/boardsum" "$demo/bbs/boardsum"
cp "$demo/board/BOARDSUM.FIL" "$demo/bbs/BOARDSUM.FIL"

(cd "$demo/bulletins" && "$demo/bbs/boardsum" < /dev/null)
"$bin/rollcall" "/D:$demo/board" < /dev/null > "$demo/rollcall.txt"

echo
echo "Sample board:      $demo/board"
echo "User list:         $demo/rollcall.txt"
echo "The 8 bulletins:   $demo/bulletins"
ls "$demo/bulletins"
if command -v ansilove > /dev/null 2>&1; then
  for ans in "$demo"/bulletins/*.ans; do
    ansilove -q "$ans" -o "${ans%.ans}.png" > /dev/null
  done
  echo "Each .ans is also drawn as a .png beside it, as callers see it."
else
  echo "To see the .ans bulletins as callers do, install ansilove"
  echo "(apt-get install ansilove) and run make demo again: each is drawn as a .png."
fi
