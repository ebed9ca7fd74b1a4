#!/usr/bin/env bash
# make package-windows: a zip of the Windows programs for a board on
# Windows, with a sample BOARDSUM.FIL, the example batch files, the manual
# (the README and the manual pages as plain text) and a short READ.ME, every
# text in CR LF. Checks what it made before it says so.
# The 64-bit build makes sysopkit-VERSION-windows.zip, the 32-bit one
# sysopkit-VERSION-windows32.zip.
# Usage: tools/package-windows.sh WINDOWS_BUILD
set -euo pipefail
build=$(cd "${1:-build-windows}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^project(sysopkit VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")
if grep -q '^CMAKE_AR:FILEPATH=.*i686-w64-mingw32' "$build/CMakeCache.txt"; then
  bits=32 name=windows32 strip_name=i686-w64-mingw32-strip wine_arch=win32
  which_windows="These are the 32-bit programs: they run on 32-bit Windows (where the
board's DOS programs run natively and call them directly) and on 64-bit
Windows. The 64-bit programs are in sysopkit-$version-windows.zip."
else
  bits=64 name=windows strip_name=x86_64-w64-mingw32-strip wine_arch=win64
  which_windows="These are the 64-bit programs, for 64-bit Windows. A board on 32-bit
Windows takes sysopkit-$version-windows32.zip instead."
fi
stage=$(mktemp -d /tmp/sysopkit-zip-XXXXXX)
trap 'rm -rf "$stage"' EXIT
top=$stage/SYSOPKIT
mkdir -p "$top/EXAMPLES" "$top/MANUAL"
crlf() { sed 's/\r$//; s/$/\r/' "$1" > "$2"; }

# The programs, each with its manual page; in the zip in DOS's capitals.
programs=(rollcall boardsum twinscan gatekeep uplift duration flagrun ansipage mkboard)
upper() { tr a-z A-Z <<< "$1"; }
strip_tool=$(command -v "$strip_name" || true)
for program in "${programs[@]}"; do
  target=$top/$(upper "$program").EXE
  cp "$build/bin/$program.exe" "$target"
  [ -z "$strip_tool" ] || "$strip_tool" "$target"  # the debugging information stays in the build
done
printf '%s\r\n' "* BOARDSUM.FIL: the paths of SYSDAT1.DAT and USERS.DAT, one a line." \
  "* Lines that start with * are comments. Keep this file beside BOARDSUM.EXE." \
  'C:\TRIBBS\SYSDAT1.DAT' 'C:\TRIBBS\MWORK\USERS.DAT' > "$top/BOARDSUM.FIL"
for example in gatekeep.bat uplift.bat duration.bat; do
  crlf "$here/examples/$example" "$top/EXAMPLES/$(echo "$example" | tr a-z A-Z)"
done
# The manual as plain text: the README as it is, and each manual page as man
# shows it, in ASCII, 78 columns.
crlf "$here/README.md" "$top/MANUAL/README.TXT"
for page in "${programs[@]}"; do
  LC_ALL=C MANWIDTH=78 man -l "$here/man/$page.1" 2> /dev/null | col -bx > "$stage/$page.txt"
  crlf "$stage/$page.txt" "$top/MANUAL/$(upper "$page").TXT"
done
cat > "$stage/readme.txt" <<TEXT
sysopkit $version for Windows ($bits-bit): six tools for the sysop of a
TriBBS board, FLAGRUN to run them from the board's batch files, ANSIPAGE
to put the bulletins on a web page, and a sample-board maker.

$which_windows

  BOARDSUM.EXE  the statistics bulletins (BOARDSUM.FIL beside it names
                SYSDAT1.DAT and USERS.DAT; edit the sample)
  TWINSCAN.EXE  callers who joined twice (TWINSCAN.RPT)
  ROLLCALL.EXE  the user list, a page at a time
  GATEKEEP.EXE  the caller's level checked, for batch files
  UPLIFT.EXE    the caller's level (and time) raised during the call
  DURATION.EXE  how long a program ran
  FLAGRUN.EXE   a program's answer (EXITn.FLG), or its failure
                (FAIL.FLG), as a flag file, for a board in DOSBox-X,
                which gives a batch file no exit code of a host program
  ANSIPAGE.EXE  an .ANS or .ASC bulletin as a web page (ansipage --help)
  MKBOARD.EXE   a made-up board to try them on

Run any of them with ? for its page. A batch file of a board on Windows
gets each exit code as ERRORLEVEL: see EXAMPLES\\GATEKEEP.BAT,
EXAMPLES\\UPLIFT.BAT and EXAMPLES\\DURATION.BAT. For a board in DOSBox-X,
whose batch files run host programs with START, see "Running the programs
from the board" in MANUAL\\README.TXT, the whole manual; each program's
own page is MANUAL\\<NAME>.TXT (MANUAL\\GATEKEEP.TXT and the rest).
TEXT
crlf "$stage/readme.txt" "$top/READ.ME"

zip_file=$build/sysopkit-$version-$name.zip
rm -f "$zip_file"
(cd "$stage" && zip -q -X -r "$zip_file" SYSOPKIT)

# What a sysop unpacks: every program, the sample, the examples, and text
# files with CR LF line ends only.
listing=$(unzip -Z1 "$zip_file")
expected=(BOARDSUM.FIL READ.ME EXAMPLES/GATEKEEP.BAT EXAMPLES/UPLIFT.BAT EXAMPLES/DURATION.BAT MANUAL/README.TXT)
for program in "${programs[@]}"; do expected+=("$(upper "$program").EXE" "MANUAL/$(upper "$program").TXT"); done
for name in "${expected[@]}"; do
  [[ "$listing" == *"SYSOPKIT/$name"* ]] || { echo "package-windows: $name is missing" >&2; exit 1; }
done
for page in "${programs[@]}"; do
  name=$(upper "$page")
  unzip -p "$zip_file" "SYSOPKIT/MANUAL/$name.TXT" | grep -q "^NAME" ||
    { echo "package-windows: MANUAL/$name.TXT is not the manual page" >&2; exit 1; }
  ! unzip -p "$zip_file" "SYSOPKIT/MANUAL/$name.TXT" | LC_ALL=C grep -q $'[^\t\r -~]' ||
    { echo "package-windows: MANUAL/$name.TXT is not plain ASCII" >&2; exit 1; }
done
for text in READ.ME BOARDSUM.FIL EXAMPLES/UPLIFT.BAT MANUAL/README.TXT MANUAL/GATEKEEP.TXT; do
  content=$(unzip -p "$zip_file" "SYSOPKIT/$text"; echo x)
  lf_count=$(tr -cd '\n' <<< "$content" | wc -c)
  crlf_count=$(grep -c $'\r$' <<< "$content" || true)
  [ "$lf_count" -eq $((crlf_count + 1)) ] || { echo "package-windows: $text has a bare LF" >&2; exit 1; }
done
# Each program is of the build's kind: the PE header's machine is 0x014c
# for 32-bit x86, 0x8664 for x86-64.
unpacked=$stage/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && unzip -q "$zip_file")
want_machine=$([ "$bits" = 32 ] && echo 14c || echo 8664)
le16() { od -An -tu2 -j "$2" -N 2 --endian=little "$1" | tr -d ' '; }
for program in "${programs[@]}"; do
  program=$(upper "$program")
  exe=$unpacked/SYSOPKIT/$program.EXE
  pe=$(le16 "$exe" 60)  # e_lfanew (the PE header lies within the first 64 KB)
  [ "$(od -An -c -j "$pe" -N 2 "$exe" | tr -d ' ')" = PE ] &&
    [ "$(printf '%x' "$(le16 "$exe" $((pe + 4)))")" = "$want_machine" ] ||
    { echo "package-windows: $program.EXE is not a $bits-bit Windows program" >&2; exit 1; }
done
# Unpacked as a sysop would, the programs start (under wine, where there is one).
if command -v wine > /dev/null 2>&1; then
  source "$here/tools/wine-env.sh"
  wine_start "$build" "$wine_arch"
  set +e
  out=$(cd "$unpacked/SYSOPKIT" && "$SYSOPKIT_WINE" ./GATEKEEP.EXE < /dev/null 2>/dev/null)
  code=$?
  set -e
  wine_end
  [ "$code" -eq 10 ] && [[ "$out" == *"GATEKEEP.EXE v"* ]] ||
    { echo "package-windows: the unpacked GATEKEEP.EXE did not start (exit $code)" >&2; exit 1; }
fi
echo "package-windows: $zip_file"
