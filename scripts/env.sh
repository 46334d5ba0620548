# Shared settings of the build scripts; sourced, not run.
NIMB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NIMB_JOBS="${NIMB_JOBS:-$(nproc)}"
# ccache with precompiled headers needs these sloppiness settings to get hits.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# nimb_configure <build dir> [cmake args...]
nimb_configure() {
  local dir="$1"; shift
  cmake -S "$NIMB_ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"; return 1; }
}
