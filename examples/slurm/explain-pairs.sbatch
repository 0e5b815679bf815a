#!/bin/bash
# One shard of `kivsim explain --pairs` as a task of a Slurm array job.
#
#   jobid=$(sbatch --parsable --array=1-1000 explain-pairs.sbatch board.json 1000)
#   sbatch --dependency=afterok:$jobid \
#       --wrap "kivsim explain --merge shards/part-*.jsonl -o pairs.jsonl"
#
# Arguments: the board file (on a file system every node sees) and the
# number of shards, which must equal the array's size. Extra arguments go
# to kivsim (for example --values 8). Each task writes
# shards/part-K.jsonl, whose first line is the shard's manifest; the merge
# refuses a set with a shard missing, twice, or from another run.
#SBATCH --job-name=kivsim-pairs
#SBATCH --cpus-per-task=8
#SBATCH --time=01:00:00
#SBATCH --output=shards/slurm-%A_%a.log
set -euo pipefail

board=${1:?usage: explain-pairs.sbatch BOARD SHARDS [KIVSIM OPTIONS...]}
shards=${2:?usage: explain-pairs.sbatch BOARD SHARDS [KIVSIM OPTIONS...]}
shift 2
k=${SLURM_ARRAY_TASK_ID:?run as an array job: sbatch --array=1-SHARDS}
kivsim=${KIVSIM:-kivsim}

mkdir -p shards
# Written under a temporary name and renamed, so that a task that fails or
# is preempted never leaves a shard the merge could take for whole.
"$kivsim" explain "$board" --pairs --jobs "${SLURM_CPUS_PER_TASK:-1}" \
    --shard "$k/$shards" "$@" -o "shards/.part-$k.jsonl"
mv "shards/.part-$k.jsonl" "shards/part-$k.jsonl"
