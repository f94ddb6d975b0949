#!/usr/bin/env bash
# A real Slurm run of split pieces: a one-node cluster on this machine (munged,
# slurmctld and slurmd on loopback, all state in a scratch directory), an array job of
# the pieces of a stage that holds a published factor of MM31, one running task
# requeued by scontrol, another sent the USR1 of a near time limit (it requeues itself),
# and grel-cover on the results.
#
#   dist/slurm/test.sh BUILD_DIR      (BUILD_DIR holds grel, grel-split and grel-cover)
set -euo pipefail

build=$(cd "${1:?usage: test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
assignment='MMFactor=31,56,63'  # k 2^24 to 2^31, with the factor k = 20269004
factor=87054709261955177
pieces=4

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed slurm-wlm || ! installed munge; then
  echo "installing slurm-wlm and munge"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends slurm-wlm munge > /dev/null
fi

scratch=$(mktemp -d /tmp/grel-slurm.XXXXXX)
export SLURM_CONF="$scratch/slurm.conf"
started=()
stop_daemons() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  sleep 1
  [[ -n "${GREL_KEEP_SCRATCH:-}" ]] || rm -rf "$scratch"
}
trap stop_daemons EXIT
fail() {
  echo "FAILED: $*"
  for log in "$scratch"/log/*; do echo "== $log"; tail -n 30 "$log"; done
  exit 1
}

mkdir -p "$scratch"/{munge,state,spool,log,run}
chmod 700 "$scratch/munge"
mungekey --create --keyfile="$scratch/munge/munge.key" --force
munged --force --socket="$scratch/munge/socket" --key-file="$scratch/munge/munge.key" \
  --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/log/munged.log" --seed-file="$scratch/munge/seed"
started+=("$(cat "$scratch/munge/munged.pid")")

host=$(hostname -s)
cpus=$(nproc)
cat > "$SLURM_CONF" <<CONF
ClusterName=grel
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$scratch/munge/socket
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/log/slurmctld.log
SlurmdLogFile=$scratch/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
KillWait=30
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=grel Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

slurmctld -c
slurmd
sleep 1
started+=("$(cat "$scratch/slurmctld.pid")" "$(cat "$scratch/slurmd.pid")")
for _ in $(seq 60); do
  sinfo -h -o '%T' 2>/dev/null | grep -qE '^idle' && break
  sleep 1
done
sinfo -h -o '%T' | grep -qE '^idle' || fail "the node did not come up"

"$build/grel-split" "$pieces" "$assignment" > "$scratch/pieces.txt"
cat > "$scratch/grel.ini" <<INI
GPUSievePrimes=5000
GPUSieveSize=4
GPUSieveProcessSize=8
WorkFile=worktodo.txt
Checkpoints=1
CheckpointDelay=30
StopAfterFactor=0
PrintMode=0
V5UserID=slurm
ComputerID=$host
TimeStampInResults=1
INI

job=$(sbatch --parsable --array=0-$((pieces - 1))%2 --cpus-per-task=1 --output="$scratch/log/task-%A_%a.out" \
  --export=ALL,GREL="$build/grel",GREL_PIECES="$scratch/pieces.txt",GREL_RUN_DIR="$scratch/run",GREL_INI="$scratch/grel.ini" \
  "$here/grel-array.sbatch")
echo "submitted array job $job: $pieces pieces of $assignment"

# Waits until grel of task $1 is well inside its classes.
wait_for_classes() {
  local out="$scratch/run/piece-$1/grel.out"
  for _ in $(seq 300); do
    [[ -f "$out" ]] && [[ $(grep -cE '^ *[0-9]+/4620 ' "$out" || true) -ge 20 ]] && return 0
    sleep 0.2
  done
  fail "task $1 never got going"
}

# Slurm holds a requeued job back for a while; here it may start again at once.
start_again() {
  for _ in $(seq 120); do
    if [[ $(squeue -h -j "${job}_$1" -o '%T' 2>/dev/null) == PENDING ]]; then
      scontrol update JobId="${job}_$1" StartTime=now && return 0
    fi
    sleep 0.5
  done
  fail "task $1 was not requeued"
}

# Task 0 is requeued as preemption would; task 1 gets the signal the time limit brings.
# Slurm signals no task of an array while another one waits to be requeued, so task 0
# starts again first.
wait_for_classes 0
scontrol requeue "${job}_0"
echo "requeued task ${job}_0"
start_again 0
wait_for_classes 1
signalled=0
for _ in $(seq 60); do
  scancel --batch --signal=USR1 "$(squeue -h -j "${job}_1" -o '%A')" 2>/dev/null && signalled=1 && break
  sleep 0.5
done
[[ $signalled -eq 1 ]] || fail "task 1 could not be signalled"
echo "sent task ${job}_1 the time limit's USR1"
start_again 1

for _ in $(seq 600); do
  [[ -z $(squeue -h -j "$job" 2>/dev/null) ]] && break
  sleep 1
done
[[ -z $(squeue -h -j "$job") ]] || fail "the array did not finish"

for task in 0 1; do
  out="$scratch/run/piece-$task/grel.out"
  grep -q 'received signal "SIGTERM"' "$out" || fail "task $task saw no SIGTERM"
  grep -q 'found a valid checkpoint file!' "$out" || fail "task $task did not resume from its checkpoint"
done
report=$("$build/grel-cover" "$assignment" "$scratch"/run/piece-*/results.txt) || fail "grel-cover: $report"
echo "$report"
grep -q "^factor: $factor " <<< "$report" || fail "the factor $factor was not found"
echo "slurm test passed"
