#!/usr/bin/env bash
# Installs the Debian package into a scratch root (dpkg -x), runs each
# installed program once, and checks that man finds each manual page.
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
mkdir -p "$SYSOPKIT_DOSEMU2_TMP" "$root/board"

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
$emulator "$bin/mkboard" "$root/board" --callers 20 --date 2026-01-01 > /dev/null
check 10 "sysopkit" "$bin/rollcall" "?"
check 0 "Sec:" "$bin/rollcall" "/D:$root/board"
check 10 "TWINSCAN.EXE" "$bin/twinscan"
check 10 "GATEKEEP.EXE" "$bin/gatekeep"
check 1 "Adjusting security level" "$bin/uplift" "/D:$root/board" "/U:$root/nowhere" "/S:100"
check 20 "DURATION.EXE" "$bin/duration"
check 10 "FLAGRUN.EXE" "$bin/flagrun"
cp "$bin/boardsum" "$root/board/boardsum"
(cd "$root/board" && check 0 "Done!" ./boardsum)

for page in rollcall boardsum twinscan gatekeep uplift duration flagrun mkboard; do
  file=$root/usr/share/man/man1/$page.1
  [ -f "$file" ] || file=$file.gz
  [[ "$(MANWIDTH=80 man -l "$file" 2>/dev/null)" == *NAME* ]] || fail "man -l finds no page for $page"
done
[ -f "$root/usr/share/doc/sysopkit/examples/dosbox-x/CALLBACK.BAT" ] || fail "the examples are missing"
echo "package test: $(basename "$deb") installs, its $(ls "$bin" | wc -l) programs run and their pages read"
