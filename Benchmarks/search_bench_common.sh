# Pieces of the per-keystroke search benchmarks (bench_world_search.sh,
# bench_sidebar_filter.sh): one round of fzf beside the host, the host's lines
# gathered per round, and the table of medians with the two aims (p95 at least
# 3x faster than fzf's whole process; p95 within one 60 Hz frame, 16 ms).
# Sourced after scripts/env.sh; FZF names the fzf program.

# bench_fzf_round <names file> <out file> <queries...>: appends "query<TAB>ms",
# the wall time of one `fzf --filter QUERY` process over the names, per query.
bench_fzf_round() {
  local names="$1" out="$2" q
  shift 2
  for q in "$@"; do
    printf '%s\t%s\n' "$q" "$(nimb_wall_ms sh -c "'$FZF' --filter \"\$1\" < '$names'" _ "$q")" >> "$out"
  done
}

# bench_collect_round <tag> <round> <host output> <out file>: appends
# "round<TAB>query<TAB>p50<TAB>p95<TAB>count" for each host line `tag "query" p50 p95 count`.
bench_collect_round() {
  awk -v tag="$1" -v r="$2" '$1 == tag {
      q = $0; sub(/^[a-z-]+ +"/, "", q); sub(/".*$/, "", q)
      n = split($0, f, " "); print r "\t" q "\t" f[n-2] "\t" f[n-1] "\t" f[n] }' "$3" >> "$4"
}

# bench_search_report <host file> <fzf file> <frame aim from length> <count title> <queries...>:
# prints per query the medians over rounds of the host's p50 and p95, fzf's
# whole process and fzf / p95; returns 1 when an aim is missed (the frame aim
# holds for queries of at least that many characters).
bench_search_report() {
  local host="$1" fzf_file="$2" frame_from="$3" count_title="$4" q rows p50 p95 count fzf ratio missed=0
  shift 4
  printf '%-13s %9s %9s %8s %11s %12s\n' query "p50 ms" "p95 ms" "$count_title" "fzf ms" "fzf/p95"
  for q in "$@"; do
    rows=$(awk -F'\t' -v q="$q" '$2 == q' "$host")
    p50=$(cut -f3 <<<"$rows" | nimb_median); p95=$(cut -f4 <<<"$rows" | nimb_median); count=$(cut -f5 <<<"$rows" | tail -n1)
    fzf=$(awk -F'\t' -v q="$q" '$1 == q { print $2 }' "$fzf_file" | nimb_median)
    ratio=$(echo "$fzf / $p95" | bc -l)
    printf '%-13s %9.2f %9.2f %8s %11.2f %12.1f\n' "\"$q\"" "$p50" "$p95" "$count" "$fzf" "$ratio"
    if [ "$(echo "$ratio < 3" | bc -l)" -eq 1 ]; then
      echo "AIM MISSED: \"$q\" only ${ratio}x faster than fzf (aim >= 3x)" >&2; missed=1
    fi
    if [ "${#q}" -ge "$frame_from" ] && [ "$(echo "$p95 >= 16" | bc -l)" -eq 1 ]; then
      echo "AIM MISSED: \"$q\" p95 $p95 ms (aim < 16 ms)" >&2; missed=1
    fi
  done
  return "$missed"
}
