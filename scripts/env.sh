# Shared settings of the build scripts; sourced, not run.
NIMB_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
NIMB_JOBS="${NIMB_JOBS:-$(nproc)}"
# ccache with precompiled headers needs these sloppiness settings to get hits.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"
# Paths inside the checkout reach the compiler as relative paths, so clones and
# work trees in other folders share the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$NIMB_ROOT}"
# The cache size is left to ccache's own configuration (5 GB unless the user
# set another): forcing it here shrank larger caches and cost most hits.

# nimb_configure <build dir> [cmake args...]
nimb_configure() {
  local dir="$1"; shift
  cmake -S "$NIMB_ROOT" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || {
    cat "$dir.configure.log"; return 1; }
}

# nimb_configure_sanitized <build dir>: the one clang build that serves both the
# ASan+UBSan tests and the libFuzzer harnesses (build-asan/ in the scripts).
# No precompiled headers here: a clang precompiled header records the absolute
# paths of its build folder, so every object compiled with it would miss the
# compiler cache in a clone in another folder (CI's clean clone rebuilt the
# whole sanitizer build).
nimb_configure_sanitized() {
  CC=clang CXX=clang++ nimb_configure "$1" -DNIMB_FUZZ=ON -DNIMB_BUILD_APP=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DNIMB_DEBUG_INFO=lines -DNIMB_NO_PCH=ON
}

# nimb_bench_build <build dir> <target>: configures the build folder when it has
# not been configured yet, then builds one target.
nimb_bench_build() {
  local dir="$1" target="$2"
  if [ ! -f "$dir/build.ninja" ]; then
    mkdir -p "$dir"
    nimb_configure "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$dir" --target "$target"
}

# nimb_wall_ms <command...>: the wall milliseconds of one run of the command
# (its output and status dropped).
nimb_wall_ms() {
  local start end
  start=$(date +%s%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s%N)
  echo "scale=3; ($end - $start) / 1000000" | bc
}

# nimb_median: the median of the numbers on standard input, one a line.
nimb_median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m }'; }

# nimb_scratch_home: points HOME and the XDG folders at a temporary folder that is
# removed when the script exits, so a benchmark never touches the real home.
nimb_scratch_home() {
  NIMB_SCRATCH="$(mktemp -d)"
  trap 'rm -rf "$NIMB_SCRATCH"' EXIT
  export HOME="$NIMB_SCRATCH" XDG_CONFIG_HOME="$NIMB_SCRATCH/config" \
         XDG_DATA_HOME="$NIMB_SCRATCH/data" XDG_CACHE_HOME="$NIMB_SCRATCH/cache"
}
