#!/usr/bin/env bash
# How far this machine lets one benchmark scale, without grel's workers sharing anything:
# the benchmark alone as one worker on one core, then a copy of it as one worker on every
# core at once. Prints each copy's time and the copies' summed rate over the lone run's,
# the most that all of grel's workers could reach over one worker for the same code
# (on shared or virtual machines often well below the core count).
#   bench/independent_copies.sh BENCH FILTER
# for example bench/independent_copies.sh build/host/bench/tf_factor_test_bench MM31_61
set -euo pipefail

if [[ $# -ne 2 || ! -x $1 ]]; then
  echo "usage: $0 BENCH FILTER (BENCH a Google Benchmark program, FILTER one benchmark of it)" >&2
  exit 2
fi
bench=$1
filter=$2
cores=$(nproc)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The real time of one iteration on one core, from the benchmark's CSV line.
run_on() {
  GREL_HOST_THREADS=1 taskset -c "$1" "$bench" --benchmark_filter="$filter" --benchmark_min_time=2 \
    --benchmark_format=csv 2>/dev/null | awk -F, 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"?$/ {print $3; exit}'
}

# Alone: the median of three runs, one before the copies and two after, on three cores,
# since a shared machine's other load comes and goes; all three are shown.
run_on $((cores - 1)) >"$scratch/alone"
[[ -s $scratch/alone ]] || { echo "$0: no benchmark of $bench matches $filter" >&2; exit 2; }
mkdir "$scratch/copies"
for core in $(seq 0 $((cores - 1))); do run_on "$core" >"$scratch/copies/$core" & done
wait
for core in $((cores / 2)) 0; do run_on "$core"; done >>"$scratch/alone"
alone_runs=$(sort -g "$scratch/alone" | paste -sd ' ')
alone=$(sort -g "$scratch/alone" | sed -n 2p)
cat "$scratch"/copies/* | awk -v alone="$alone" -v runs="$alone_runs" -v cores="$cores" '
  { copies = copies sprintf(" %.4g", $1); sum += alone / $1 }
  END {
    printf "alone: %.4g per iteration (runs %s); %d copies:%s\n", alone, runs, cores, copies
    printf "copies together: %.2f x alone (%.2f of %d cores)\n", sum, sum / cores, cores
  }'
