#!/usr/bin/env bash
# One piece of a split assignment per array task: task i runs line i+1 of the pieces
# file (written by grel-split) in its own directory, so every piece keeps its own
# worktodo.txt, checkpoint and results.txt.
#
#   sbatch --array=0-$((PIECES - 1)) --export=ALL,GREL=...,GREL_PIECES=...,GREL_RUN_DIR=...,GREL_INI=... \
#          [--cpus-per-task=N | --gres=gpu:1] dist/slurm/grel-array.sbatch
#
# GREL         the grel binary (a host build runs on the task's cores, a cuda build on its GPU)
# GREL_PIECES  the pieces file, one work line a line
# GREL_RUN_DIR where the directories piece-<task> are made
# GREL_INI     the grel.ini every piece starts with
#
# Preemption, a requeue and the time limit send SIGTERM to grel, which finishes its class,
# writes its checkpoint and exits; the requeued task goes on from that checkpoint. USR1,
# asked for below two minutes before the time limit, stops grel the same way and requeues
# the task itself.
#SBATCH --job-name=grel
#SBATCH --requeue
#SBATCH --open-mode=append
#SBATCH --signal=B:USR1@120
set -u

piece="${SLURM_ARRAY_TASK_ID:?run as an array task}"
dir="$GREL_RUN_DIR/piece-$piece"
mkdir -p "$dir"
cd "$dir" || exit 1

# A requeued task finds its directory as grel left it.
if [[ ! -e worktodo.txt && ! -e results.txt ]]; then
  sed -n "$((piece + 1))p" "$GREL_PIECES" > worktodo.txt
  cp "$GREL_INI" grel.ini
fi

# grel sees the GPUs Slurm gave the task (CUDA_VISIBLE_DEVICES) from device 0 on; on the
# host device it uses the task's cores.
export GREL_HOST_THREADS="${SLURM_CPUS_PER_TASK:-1}"

time_up=0
# Slurm signals grel itself on preemption, requeue and at the time limit; the shell
# must not send a second SIGTERM, which would end grel at once.
trap ':' TERM
trap 'time_up=1; kill -TERM "$grel_pid" 2>/dev/null' USR1

echo "task $SLURM_JOB_ID (array ${SLURM_ARRAY_JOB_ID}_$piece) on $(hostname) at $(date -u)" >> grel.out
"$GREL" -d 0 >> grel.out 2>&1 &
grel_pid=$!
# wait returns early when a trap runs; grel goes on to the end of its class.
status=0
while kill -0 "$grel_pid" 2>/dev/null; do
  wait "$grel_pid"
  status=$?
done

if [[ $time_up -eq 1 ]] && grep -qiE '^[[:space:]]*(MM|Fermat)Factor=' worktodo.txt; then
  scontrol requeue "$SLURM_JOB_ID"
fi
exit "$status"
