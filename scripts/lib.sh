# Shared bits of the project's scripts.
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Dependency cache: outside the source tree, survives fresh clones on the same machine.
CACHE=${VISTREL_CACHE:-/var/cache/vistrel-deps}
JOBS=${JOBS:-$(nproc)}
# Compiler cache (scripts/setup installs it) beside the dependency cache: a later build of
# the same sources, from this clone or another on the machine, compiles nothing again.
# Call after set-up; launchers already chosen in the environment are kept.
use_ccache() {
  command -v ccache >/dev/null || return 0
  [ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && return 0
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_DIR=${CCACHE_DIR:-$CACHE/ccache} CCACHE_BASEDIR=${CCACHE_BASEDIR:-$ROOT} CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-10G}
  mkdir -p "$CCACHE_DIR"
}
log() { printf '[%s] %s\n' "$(date +%H:%M:%S)" "$*"; }

# The Wine loader that runs programs of an architecture (i686 or x86_64), if this
# machine can: some kernels refuse 32-bit code, and then only 64-bit programs run.
wine_loader() {
  case "$1" in
    i686) [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1 \
            && echo /usr/lib/wine/wine || return 1 ;;
    x86_64) [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64 || return 1 ;;
    *) return 1 ;;
  esac
}
wine_version() { /usr/lib/wine/wine64 --version 2>/dev/null | sed 's/[^A-Za-z0-9.+-]/_/g'; }
# The architecture whose Windows tests run here: i686 where 32-bit code runs, else x86_64.
test_arch() { if wine_loader i686 >/dev/null; then echo i686; else echo x86_64; fi; }
# What ships, as it lies in a Windows build's bin folder: the program and the DLLs that
# go beside it (the plug-ins, the player library with the decoder kit and voice codec it
# loads, the device SDK and library, FFmpeg).
SHIPPED=(Vistrel.exe Dremlib.dll QDPlay.dll Sorvik.dll orxConfig.dll ZRRemoteConfig.dll avcodec-59.dll avutil-57.dll
  hi_h264dec_w.dll hi_h264dec_w1.dll lib_VoiceEngine_dll.dll)
