#!/usr/bin/env bash
# A real Slurm run of split pieces: a one-node cluster on this machine (munged,
# slurmctld and slurmd on loopback, all state in a scratch directory), an array job of
# the pieces of a stage that holds a published factor of MM31, one running task
# requeued by scontrol, another sent the USR1 of a near time limit (it requeues itself),
# and grel-cover on the results. Each signalled task is first caught (stopped) inside a
# stage that has its checkpoint, so that the test does not depend on the machine's speed.
#
#   dist/slurm/test.sh BUILD_DIR      (BUILD_DIR holds grel, grel-split and grel-cover)
set -euo pipefail

build=$(cd "${1:?usage: test.sh BUILD_DIR}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
assignment='MMFactor=31,56,57'  # k 2^24 to 2^25, with the factor k = 20269004
factor=87054709261955177
pieces=4

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
if ! installed slurm-wlm || ! installed munge; then
  echo "installing slurm-wlm and munge"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends slurm-wlm munge > /dev/null
fi

# Runs "$@" every 0.1 s until it succeeds, for at most $1 tries.
wait_until() {
  local tries=$1
  shift
  for _ in $(seq "$tries"); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

ended() { ! ps -o stat= -p "$1" 2>/dev/null | grep -qv '^Z'; }
array_gone() { [[ -z $(squeue -h -j "$job" 2>/dev/null) ]]; }

scratch=$(mktemp -d /tmp/grel-slurm.XXXXXX)
export SLURM_CONF="$scratch/slurm.conf"
started=()
job=
declare -A stopped_grel
# Also on failure: no grel left stopped, no task left running, no daemon, no scratch.
clean_up() {
  local pid
  for pid in "${stopped_grel[@]}"; do kill -CONT "$pid" 2>/dev/null || true; done
  if [[ -n $job ]] && ! array_gone; then
    scancel "$job" 2>/dev/null || true
    wait_until 600 array_gone || true
  fi
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do wait_until 100 ended "$pid" || true; done
  [[ -n "${GREL_KEEP_SCRATCH:-}" ]] || rm -rf "$scratch"
}
trap clean_up EXIT
fail() {
  echo "FAILED: $*"
  for log in "$scratch"/log/*; do
    [[ -e $log ]] && echo "== $log" && tail -n 30 "$log"
  done
  # Of grel's output, the lines that tell its runs apart, without the progress lines.
  for log in "$scratch"/run/piece-*/grel.out; do
    [[ -e $log ]] && echo "== $log" && grep -vE '^ *[0-9]+/4620 |^ +class \|' "$log" | tail -n 80
  done
  exit 1
}

mkdir -p "$scratch"/{munge,state,spool,log,run}
chmod 700 "$scratch/munge"
mungekey --create --keyfile="$scratch/munge/munge.key" --force
munged --force --socket="$scratch/munge/socket" --key-file="$scratch/munge/munge.key" \
  --pid-file="$scratch/munge/munged.pid" --log-file="$scratch/log/munged.log" --seed-file="$scratch/munge/seed"
started+=("$(cat "$scratch/munge/munged.pid")")

host=$(hostname -s)
# Two tasks are in the node at once (one is held stopped while the other is caught), so
# the node offers at least two CPUs, also on a one-core machine; config_overrides has
# slurmd take the configured count rather than refuse the node for having fewer.
cpus=$(nproc)
((cpus >= 2)) || cpus=2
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
SlurmdParameters=config_overrides
KillWait=30
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=grel Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF

slurmctld -c
slurmd
wait_until 100 test -s "$scratch/slurmctld.pid" -a -s "$scratch/slurmd.pid" || fail "slurmctld or slurmd did not start"
started+=("$(cat "$scratch/slurmctld.pid")" "$(cat "$scratch/slurmd.pid")")
for _ in $(seq 60); do
  sinfo -h -o '%T' 2>/dev/null | grep -qE '^idle' && break
  sleep 1
done
sinfo -h -o '%T' | grep -qE '^idle' || fail "the node did not come up"

"$build/grel-split" "$pieces" "$assignment" > "$scratch/pieces.txt"
# A million sieve primes make each class slow (some 10 ms here) whatever its size, so that
# a piece's one stage runs for seconds; a checkpoint is written every second.
cat > "$scratch/grel.ini" <<INI
GPUSievePrimes=1000000
GPUSieveSize=4
GPUSieveProcessSize=8
WorkFile=worktodo.txt
Checkpoints=1
CheckpointDelay=0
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

task_state() { squeue -h -j "${job}_$1" -o '%T' 2>/dev/null; }
# A requeued task runs under a new job id.
task_job_id() { squeue -h -j "${job}_$1" -o '%A' 2>/dev/null; }

# grel's pid among the processes Slurm tracks for running task $1.
grel_pid() {
  local pid
  for pid in $(scontrol listpids "$(task_job_id "$1")" 2>/dev/null | awk 'NR > 1 { print $1 }'); do
    [[ /proc/$pid/exe -ef $build/grel ]] && echo "$pid" && return 0
  done
  return 1
}

# False while a thread of process $1 still runs, and once the process has ended.
all_threads_stopped() {
  local states
  states=$(ps -L -o stat= -p "$1") || return 1
  ! grep -qv '^T' <<< "$states"
}

# True once SIGTERM waits for stopped process $1, or the process runs again.
term_pending_or_running() {
  local pending
  all_threads_stopped "$1" || return 0
  pending=$(awk '/^ShdPnd:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 0
  (( 0x$pending & (1 << 14) ))
}

# The last class finished by the stage in progress in the latest run of grel.out $1 (-1
# before its first class), then that stage's first line; nothing between stages.
stage_in_progress() {
  awk '/^task [0-9]+ \(array / || /^tf\(\): / { stage = "" }
       /^Starting trial factoring / { stage = $0; class = -1 }
       /^ *[0-9]+\/4620 / { class = $1 + 0 }
       END { if (stage != "") print class, stage }' "$1"
}

# A task is signalled while its stage has done at most half its classes. The stage's
# checkpoint, written after a second of classes or after the factor's class, then lies
# behind, and the half ahead lasts about as long as the part done: far longer than
# Slurm's SIGCONT, which comes before its SIGTERM, lets grel run on its own.
last_class_to_signal=2310
declare -A checkpoint_class

# Stops grel of task $1 where it is (SIGSTOP) once its stage has written its checkpoint.
# The SIGTERM sent next then waits for grel until it runs again, and grel finds a
# checkpoint of the interrupted stage whichever class boundary the signal meets.
stop_inside_stage() {
  local task=$1 dir="$scratch/run/piece-$1" pid progress
  for _ in $(seq 3000); do
    [[ -n $(task_state "$task") ]] || break
    if [[ -e $dir/M31.ckp ]] && pid=$(grel_pid "$task") && kill -STOP "$pid" 2>/dev/null; then
      stopped_grel[$task]=$pid
      wait_until 100 all_threads_stopped "$pid" || fail "grel of task $task did not stop"
      progress=$(stage_in_progress "$dir/grel.out")
      [[ -n $progress && ${progress%% *} -le $last_class_to_signal ]] \
        || fail "task $task was past half its stage when first caught with a checkpoint ($progress): the piece is too small for this machine"
      checkpoint_class[$task]=$(awk '{ print $8 }' "$dir/M31.ckp")
      echo "stopped grel of task ${job}_$task after class ${progress%% *} of: ${progress#* }"
      return 0
    fi
    sleep 0.1
  done
  fail "task $task ended before it was caught inside its stage with a checkpoint"
}

# Lets stopped grel of task $1 go on once the SIGTERM it was sent waits for it, and waits
# for it to end.
continue_after_term() {
  local pid=${stopped_grel[$1]}
  wait_until 600 term_pending_or_running "$pid" || fail "grel of task $1 got no SIGTERM"
  kill -CONT "$pid" 2>/dev/null || true
  unset "stopped_grel[$1]"
  wait_until 600 ended "$pid" || fail "grel of task $1 did not end after SIGTERM"
}

pending() { [[ $(task_state "$1") == PENDING ]]; }

# Slurm holds a requeued task back for a while, since the node refuses to start a job again
# within the second its last run was ended in; here it starts again one second on.
start_again() {
  wait_until 600 pending "$1" || fail "task $1 was not requeued"
  sleep 1
  scontrol update JobId="${job}_$1" StartTime=now || fail "task $1 could not be started again"
}

# Task 0 is requeued as preemption would; task 1 gets the signal the time limit brings.
# Both are stopped inside a stage first; task 1 stays stopped meanwhile, so that it cannot
# finish before its turn. Slurm signals no task of an array while another one waits to be
# requeued, so task 0 starts again first.
stop_inside_stage 0
stop_inside_stage 1
scontrol requeue "${job}_0"
continue_after_term 0
echo "requeued task ${job}_0"
start_again 0
signalled=0
for _ in $(seq 60); do
  scancel --batch --signal=USR1 "$(task_job_id 1)" 2>/dev/null && signalled=1 && break
  sleep 0.5
done
[[ $signalled -eq 1 ]] || fail "task 1 could not be signalled"
continue_after_term 1
echo "sent task ${job}_1 the time limit's USR1"
start_again 1

wait_until 6000 array_gone || fail "the array did not finish"

# Of grel.out $1: the last class finished by the run that SIGTERM stopped; whether the
# next run started again with the stage that run was in; whether it found a valid
# checkpoint, the last finished class it read from it, and whether it finished the stage.
resume_after_stop() {
  awk '/^task [0-9]+ \(array / { run++; next }
       /^received signal "SIGTERM"/ && !stopped { stopped = run; stopped_stage = stage }
       /^Starting trial factoring / {
         stage = $0
         if (stopped && run == stopped + 1 && resumed_stage == "") resumed_stage = $0
       }
       /^ *[0-9]+\/4620 / { last_class_of[run] = $1 + 0 }
       resumed_stage != "" && run == stopped + 1 && !finished {
         if (/^found a valid checkpoint file!/) found = 1
         if (/^  last finished class was: /) resumed_class = $5
         if (/^tf\(\): time spent since restart: /) finished = 1
       }
       END {
         if (stopped) {
           last_class = (stopped in last_class_of) ? last_class_of[stopped] : -1
           print last_class, (resumed_stage == stopped_stage), found + 0, resumed_class + 0, finished + 0
         }
       }' "$1"
}

for task in 0 1; do
  read -r last_class same_stage found resumed_class finished < <(resume_after_stop "$scratch/run/piece-$task/grel.out")
  [[ -n ${last_class:-} ]] || fail "task $task saw no SIGTERM"
  [[ $same_stage -eq 1 ]] || fail "task $task did not start again with the stage SIGTERM interrupted"
  [[ $found -eq 1 ]] || fail "task $task did not resume from its checkpoint"
  ((resumed_class >= checkpoint_class[$task] && resumed_class <= last_class)) \
    || fail "task $task resumed after class $resumed_class, not after one from class ${checkpoint_class[$task]} to $last_class"
  [[ $finished -eq 1 ]] || fail "task $task did not finish the stage it resumed"
  echo "task ${job}_$task resumed after class $resumed_class and finished its stage"
done
report=$("$build/grel-cover" "$assignment" "$scratch"/run/piece-*/results.txt) || fail "grel-cover: $report"
echo "$report"
grep -q "^factor: $factor " <<< "$report" || fail "the factor $factor was not found"
echo "slurm test passed"
