#!/usr/bin/env bash
# The demo: a sample board of a few hundred callers, BOARDSUM run on it as a
# sysop runs it (BOARDSUM.FIL beside the program), and the bulletins left in
# one folder. ROLLCALL then lists the board without waiting for keys.
set -euo pipefail
bin=${1:-build/bin}
demo=$(pwd)/demo
rm -rf "$demo"
mkdir -p "$demo/bbs" "$demo/bulletins" "$demo/web"

"$bin/mkboard" "$demo/board" --callers 300 --seed 1
# The sysop's program folder: the program with its configuration beside it.
cp "$bin/boardsum" "$demo/bbs/boardsum"
cp "$demo/board/BOARDSUM.FIL" "$demo/bbs/BOARDSUM.FIL"

(cd "$demo/bulletins" && "$demo/bbs/boardsum" < /dev/null)
"$bin/rollcall" "/D:$demo/board" < /dev/null > "$demo/rollcall.txt"
# The bulletins as web pages, and a page that links them.
for bulletin in "$demo"/bulletins/*.ans "$demo"/bulletins/*.asc; do
  name=$(basename "$bulletin")
  "$bin/ansipage" -o "$demo/web/${name%.*}-${name##*.}.html" "$bulletin"
done
{
  printf '<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
  printf '<title>The board'"'"'s bulletins</title>\n</head>\n<body>\n<h1>The board'"'"'s bulletins</h1>\n<ul>\n'
  for page in "$demo"/web/*.html; do
    name=$(basename "$page")
    [ "$name" = index.html ] || printf '<li><a href="%s">%s</a></li>\n' "$name" "${name%.html}"
  done
  printf '</ul>\n</body>\n</html>\n'
} > "$demo/web/index.html"

echo
echo "Sample board:      $demo/board"
echo "User list:         $demo/rollcall.txt"
echo "The 8 bulletins:   $demo/bulletins"
echo "As web pages:      $demo/web/index.html"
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
