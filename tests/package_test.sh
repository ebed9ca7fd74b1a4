#!/usr/bin/env bash
# Installs the Debian package into a scratch root (dpkg -x), runs each
# installed program once, sets BOARDSUM up and runs it from cron's line by
# the README's own words, checks that man finds each manual page, and has
# lintian look the package over: no error, no warning, full hardening.
# Usage: tests/package_test.sh PACKAGE.deb
# PACKAGE_EMULATOR (qemu-aarch64) runs the programs of another processor's
# package; its architecture is then taken as it says.
set -euo pipefail
deb=$1
root=$(mktemp -d /tmp/sysopkit-package-XXXXXX)
trap 'rm -rf "$root"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

[ "$(dpkg-deb --field "$deb" Package)" = sysopkit ] || fail "not the sysopkit package"
arch=$(dpkg-deb --field "$deb" Architecture)
emulator=${PACKAGE_EMULATOR:-}
case "$emulator" in
  "") [ "$arch" = "$(dpkg --print-architecture)" ] || fail "architecture $arch" ;;
  qemu-aarch64) [ "$arch" = arm64 ] || fail "architecture $arch, not arm64" ;;
esac
[[ "$(dpkg-deb --field "$deb" Depends)" == *libc6* ]] || fail "no dependency on the C library was worked out"
dpkg -x "$deb" "$root"
bin=$root/usr/bin
export SYSOPKIT_DOSEMU2_TMP=$root/tmp
# The board where the README's sample BOARDSUM.FIL has it.
board=$root/srv/bbs/tribbs
mkdir -p "$SYSOPKIT_DOSEMU2_TMP" "$board/bulletins"

# Each program once: a question mark or no arguments gives its page and its code.
check() {
  local expect_code=$1 expect_text=$2; shift 2
  set +e
  out=$($emulator "$@" < /dev/null 2>&1)
  code=$?
  set -e
  [ "$code" -eq "$expect_code" ] || fail "$* ended with $code, not $expect_code"
  [[ "$out" == *"$expect_text"* ]] || fail "$* did not say $expect_text"
}
$emulator "$bin/sysopkit-mkboard" "$board" --callers 20 --date 2026-01-01 > /dev/null
check 10 "sysopkit" "$bin/rollcall" "?"
check 0 "Sec:" "$bin/rollcall" "/D:$board"
check 10 "TWINSCAN.EXE" "$bin/twinscan"
check 10 "GATEKEEP.EXE" "$bin/gatekeep"
check 1 "Adjusting security level" "$bin/uplift" "/D:$board" "/U:$root/nowhere" "/S:100"
check 20 "DURATION.EXE" "$bin/duration"
check 10 "FLAGRUN.EXE" "$bin/flagrun"
check 0 "Usage: ansipage" "$bin/ansipage" --help

# BOARDSUM as the README sets it up: its lines for /etc/sysopkit and its
# cron line, with every host path moved into the scratch root. The board of
# the README's sample BOARDSUM.FIL is the one made above; the sysop's edit
# of the sample is the move of its paths.
readme=$(dirname "$0")/../README.md
into_root() { sed -e "s#/etc/#$root/etc/#g; s#/usr/#$root/usr/#g; s#/srv/#$root/srv/#g; s#/var/#$root/var/#g"; }
set_up=$(grep -E '^    sudo (mkdir|cp) .*/etc/sysopkit' "$readme" | sed 's/^    sudo //' | into_root)
[ "$(wc -l <<< "$set_up")" -eq 2 ] || fail "the README's set-up lines for /etc/sysopkit are not found"
bash -euc "$set_up" || fail "the README's set-up lines failed: $set_up"
config=$root/etc/sysopkit/BOARDSUM.FIL
grep -q '^/srv/bbs/tribbs/SYSDAT1.DAT' "$config" || fail "the sample BOARDSUM.FIL does not name /srv/bbs/tribbs"
sed -i "s#/srv/#$root/srv/#" "$config"
# The README's cron lines: BOARDSUM alone, then BOARDSUM and ANSIPAGE into
# the web server's folder (which the sysop has).
cron_lines=$(grep -E '^    [0-9]+ [0-9]+ \* \* \*  .*boardsum' "$readme" | sed -E 's/^    [0-9]+ [0-9]+ \* \* \*  //')
[ "$(wc -l <<< "$cron_lines")" -eq 2 ] || fail "the README's two cron lines are not found"
mkdir -p "$root/var/www/bbs"
while IFS= read -r cron; do
  command=$(into_root <<< "$cron")
  for program in boardsum ansipage; do
    [ -z "$emulator" ] || command=${command//$root\/usr\/bin\/$program/$emulator $root\/usr\/bin\/$program}
  done
  rm -f "$board"/bulletins/*
  set +e
  (cd / && env -i PATH=/usr/bin:/bin sh -c "$command") 2> "$root/cron-errors"
  code=$?
  set -e
  [ "$code" -eq 0 ] || fail "the README's cron line ended with $code: $(cat "$root/cron-errors")"
  for bulletin in system uploads dnloads cal_msgs; do
    for kind in asc ans; do
      [ -s "$board/bulletins/$bulletin.$kind" ] || fail "the cron line did not write $bulletin.$kind"
    done
  done
done <<< "$cron_lines"
for bulletin in system uploads dnloads cal_msgs; do
  grep -q '<div class="screen">' "$root/var/www/bbs/$bulletin.html" || fail "the cron line made no page of $bulletin.ans"
done
# Without the configuration it says on standard error where it looked.
rm "$config"
set +e
said=$(cd "$board/bulletins" && $emulator "$bin/boardsum" < /dev/null 2>&1 > /dev/null)
set -e
[[ "$said" == *"$root/usr/bin/"*"$root/etc/sysopkit/"* ]] || fail "boardsum did not say where it looked: $said"

for page in rollcall boardsum twinscan gatekeep uplift duration flagrun ansipage sysopkit-mkboard; do
  file=$root/usr/share/man/man1/$page.1.gz
  [[ "$(MANWIDTH=80 man -l "$file" 2>/dev/null)" == *NAME* ]] || fail "man -l finds no page for $page"
done
[ -f "$root/usr/share/doc/sysopkit/examples/dosbox-x/CALLBACK.BAT" ] || fail "the examples are missing"
[ -f "$root/usr/share/doc/sysopkit/copyright" ] || fail "the copyright file is missing"

# lintian: no error and no warning; and, in its pedantic and informative
# words too, no binary without full hardening.
if command -v lintian > /dev/null 2>&1; then
  # lintian leaves its caches in TMPDIR: the scratch root takes them.
  mkdir -p "$root/lintian-tmp"
  set +e
  verdict=$(TMPDIR=$root/lintian-tmp lintian --pedantic -I --fail-on error,warning "$deb" 2>&1)
  code=$?
  set -e
  [ "$code" -eq 0 ] || fail "lintian ended with $code:
$verdict"
  ! grep -q 'hardening-no-' <<< "$verdict" || fail "lintian finds a binary without full hardening:
$verdict"
else
  fail "lintian is missing: tools/ensure-deps.sh installs it"
fi
echo "package test: $(basename "$deb") installs, its $(ls "$bin" | wc -l) programs run and their pages read"
