#!/usr/bin/env bash
# Removes the folder wine's server keeps in /tmp for a prefix, once the
# server has ended. Its name (wine-XXXXXX) is kept in the prefix's file
# "wineserver", so only the folder of that prefix goes, whoever made it.
# Usage: tools/wine-leftovers.sh WINEPREFIX
set -euo pipefail
prefix=$1
[ -f "$prefix/wineserver" ] || exit 0
name=$(head -c 64 "$prefix/wineserver")
# Only a plain wine-XXXXXX name: the file is read, never trusted as a path.
[[ "$name" =~ ^wine-[A-Za-z0-9]+$ ]] || exit 0
tmp=${TMPDIR:-/tmp}
[ -d "$tmp/$name" ] && rm -rf "${tmp:?}/$name"
exit 0
