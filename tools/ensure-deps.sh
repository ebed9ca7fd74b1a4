#!/usr/bin/env bash
# Makes sure the build and test tools are on this machine. As root it
# installs what is missing with apt-get; otherwise it prints the line to run.
set -euo pipefail

need=()
have_cmd() { command -v "$1" >/dev/null 2>&1; }
have_file() { compgen -G "$1" >/dev/null 2>&1; }
# Another processor's packages beside the host's (multiarch), as root.
add_architecture() {
  if [ "$(id -u)" -eq 0 ] && have_cmd dpkg; then
    dpkg --print-foreign-architectures | grep -qx "$1" || { dpkg --add-architecture "$1"; apt-get update -qq; }
  fi
}
# The host's own library folder (x86_64-linux-gnu), or any.
multiarch=$( (have_cmd dpkg-architecture && dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null) || echo '*')

if [ "${1:-}" = arm64 ]; then
  # The ARM build: Debian's cross compiler, qemu-user to run what it makes,
  # and GoogleTest, libfaketime and the C library of arm64 (multiarch).
  have_cmd aarch64-linux-gnu-g++ || need+=(g++-aarch64-linux-gnu)
  have_cmd qemu-aarch64 || need+=(qemu-user)
  if ! have_file '/usr/lib/aarch64-linux-gnu/libgtest.a' || ! have_file '/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1'; then
    add_architecture arm64
    # The library alone: the faketime package of arm64 would put its own
    # faketime command in place of the host's.
    need+=(libgtest-dev:arm64 libfaketime:arm64 libc6:arm64)
  fi
fi

if [ "${1:-}" = windows ] || [ "${1:-}" = windows32 ]; then
  # The Windows build: the cross compiler and wine to run what it makes.
  have_cmd x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix)
  have_cmd wine || need+=(wine wine64)
  have_file '/usr/src/googletest/CMakeLists.txt' || need+=(googletest)
  have_cmd zip || need+=(zip)
  # The zip's manual: the manual pages as man (below) shows them, made
  # plain by col.
  have_cmd col || need+=(bsdextrautils)
fi
if [ "${1:-}" = windows32 ]; then
  # The 32-bit Windows build: its cross compiler, and wine's 32-bit side,
  # which Debian keeps in the i386 architecture (multiarch).
  have_cmd i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix)
  if ! have_file '/usr/lib/wine/wine' && ! have_file '/usr/lib/i386-linux-gnu/wine/*'; then
    add_architecture i386
    need+=(wine32:i386)
  fi
fi

have_cmd cmake || need+=(cmake)
have_cmd g++ || need+=(g++)
have_cmd make || need+=(make)
have_cmd ninja || need+=(ninja-build)
have_file '/usr/include/gtest/gtest.h' || need+=(libgtest-dev)
have_file '/usr/lib/*/libgtest.a' || have_file '/usr/lib/libgtest.a' || need+=(libgtest-dev)
# The benchmarks read peak memory through GNU time.
[ -x /usr/bin/time ] || need+=(time)
# The fuzz targets: clang and its libFuzzer runtime.
have_cmd clang++ || need+=(clang)
# ANSIPAGE's pages are drawn by a real headless chromium and held to
# ansilove's pictures, in the DejaVu font the pages name first.
have_cmd chromium || need+=(chromium)
have_cmd ansilove || need+=(ansilove)
have_file '/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf' || need+=(fonts-dejavu-core)
# The source's layout is kept by clang-format (make format-check).
have_cmd clang-format || need+=(clang-format)
have_file '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a' || need+=(libclang-rt-dev)
# The sharing tests against a real DOSBox-X: nasm for the DOS program that
# holds a file there, xz to unpack the emulator, and its run-time libraries.
have_cmd nasm || need+=(nasm)
have_cmd xz || need+=(xz-utils)
have_file '/usr/lib/*/libSDL2-2.0.so.0' || need+=(libsdl2-2.0-0)
have_file '/usr/lib/*/libSDL2_net-2.0.so.0' || need+=(libsdl2-net-2.0-0)
have_file '/usr/lib/*/libpng16.so.16' || need+=(libpng16-16)
# The real dosemu2 of the sharing tests (../shared/tools/dosemu2): its
# run-time libraries, and unshare, mount and setpriv for its private /tmp.
for lib in libacl.so.1:libacl1 libb64.so.0d:libb64-0d libbsd.so.0:libbsd0 libcap.so.2:libcap2 libelf.so.1:libelf1 \
           libjson-c.so.5:libjson-c5 libmd.so.0:libmd0 libslang.so.2:libslang2 libz.so.1:zlib1g; do
  have_file "/usr/lib/$multiarch/${lib%%:*}" || have_file "/lib/$multiarch/${lib%%:*}" || need+=("${lib#*:}")
done
have_cmd unshare || need+=(util-linux)
have_cmd setpriv || need+=(util-linux)
# The Debian package: dpkg-shlibdeps works out its dependencies, and its test
# reads the installed manual pages with man and has lintian look it over.
have_cmd dpkg-shlibdeps || need+=(dpkg-dev)
have_cmd man || need+=(man-db)
have_cmd lintian || need+=(lintian)
# End-to-end tests fix the date from outside the programs: the host's own
# library and command (a faketime of another architecture in its place is
# put back).
host_arch=$( (have_cmd dpkg && dpkg --print-architecture) || echo "")
if ! have_file "/usr/lib/$multiarch/faketime/libfaketime.so.1" || ! faketime -f '+0d' true >/dev/null 2>&1; then
  need+=("faketime${host_arch:+:$host_arch}")
fi

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi
# Each package once, in a stable order.
mapfile -t need < <(printf '%s\n' "${need[@]}" | sort -u)
line="apt-get install -y ${need[*]}"
if [ "$(id -u)" -eq 0 ] && have_cmd apt-get; then
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${need[@]}"
else
  echo "Missing: ${need[*]}. Run as root:" >&2
  echo "  $line" >&2
  exit 1
fi
