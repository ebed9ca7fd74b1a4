# Sourced by the scripts that run the Windows programs under wine.
#   wine_start BUILD ARCH   a prefix, home and loader of BUILD's own (ARCH
#                           win64 or win32), in the environment; the loader
#                           to run a program with is $SYSOPKIT_WINE
#   wine_end                ends the prefix's server and removes the folder
#                           it kept in /tmp
wine_start() {
  local build=$1
  export WINEARCH=$2 WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
  # Wine writes menu entries and file types into the user's folders; it gets
  # a home of its own, and no menu builder.
  export HOME="$build/wine-home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export WINEDLLOVERRIDES="winemenubuilder.exe=d"
  mkdir -p "$WINEPREFIX" "$HOME"
  # The loader of the build's kind: the 64-bit build runs in a 64-bit prefix
  # through wine64 itself (Debian's "wine" takes the 32-bit loader as soon
  # as wine's 32-bit side is installed, which a prefix made without it
  # cannot run); the 32-bit build in a 32-bit prefix through "wine".
  export SYSOPKIT_WINE=wine
  if [ "$WINEARCH" = win64 ] && [ -x /usr/lib/wine/wine64 ]; then
    export SYSOPKIT_WINE=/usr/lib/wine/wine64 WINELOADER=/usr/lib/wine/wine64
  fi
}

wine_end() {
  wineserver --kill > /dev/null 2>&1 || true
  wineserver --wait > /dev/null 2>&1 || true
  # The server's folder in /tmp (wine-XXXXXX) is named in the prefix's file
  # "wineserver", and made even by asking a server that is not there to
  # end: only that folder goes. The file is read, never trusted as a path.
  [ -f "$WINEPREFIX/wineserver" ] || return 0
  local name tmp=${TMPDIR:-/tmp}
  name=$(head -c 64 "$WINEPREFIX/wineserver")
  [[ "$name" =~ ^wine-[A-Za-z0-9]+$ ]] || return 0
  [ ! -d "$tmp/$name" ] || rm -rf "${tmp:?}/$name"
}
