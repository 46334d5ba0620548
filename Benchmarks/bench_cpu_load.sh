# A CPU-bound load beside a benchmark (stress-ng is not always installed): one
# busy shell loop pinned to each CPU this shell may run on, so the load shares
# exactly the benchmark's CPUs. Sourced by the benchmark scripts.
#
#   bench_cpu_load_start [CPUS]  starts the loops (LOAD_LOOPS_PER_CPU each, default 1)
#                                on CPUS (a taskset list such as 2,3 or 4-5), by
#                                default on the CPUs this shell may run on
#   bench_cpu_load_stop          kills them (by their ids) and reaps them
#   bench_cpu_list [CPUS]        the CPUs of a taskset list (default: this
#                                shell's), space-separated

BENCH_CPU_LOAD_PIDS=()

bench_cpu_list() {
  local list="${1:-}" cpus=() part
  [ -n "$list" ] || list=$(taskset -pc $$ | sed 's/.*: //')
  for part in ${list//,/ }; do
    if [[ "$part" == *-* ]]; then cpus+=($(seq "${part%-*}" "${part#*-}")); else cpus+=("$part"); fi
  done
  echo "${cpus[@]}"
}

bench_cpu_load_start() {
  local cpu i
  for cpu in $(bench_cpu_list "${1:-}"); do
    for i in $(seq "${LOAD_LOOPS_PER_CPU:-1}"); do
      taskset -c "$cpu" sh -c 'while :; do :; done' &
      BENCH_CPU_LOAD_PIDS+=($!)
    done
  done
}

bench_cpu_load_stop() {
  local pid
  for pid in "${BENCH_CPU_LOAD_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${BENCH_CPU_LOAD_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  BENCH_CPU_LOAD_PIDS=()
}
