#!/usr/bin/env bash
# Makes one BOINC work unit per piece of an assignment, from the project directory of a
# BOINC server that has the app "grel" and the templates grel_in.xml and grel_out.xml
# in its templates/ folder.
#
#   make_work.sh PROJECT_DIR PIECES 'ASSIGNMENT' GREL_INI [GREL_SPLIT]
#
# With DRY_RUN=1 it writes the pieces' files into ./grel-work and prints the BOINC
# commands instead of running them.
set -euo pipefail

project=${1:?usage: make_work.sh PROJECT_DIR PIECES ASSIGNMENT GREL_INI [GREL_SPLIT]}
pieces=${2:?}
assignment=${3:?}
ini=${4:?}
split=${5:-grel-split}

work=$PWD/grel-work
mkdir -p "$work"
"$split" "$pieces" "$assignment" > "$work/pieces.txt"
# A name per assignment: the line's characters that are safe in file names.
base=grel_$(tr -c 'A-Za-z0-9\n' '_' <<< "$assignment")
run() { if [[ "${DRY_RUN:-}" == 1 ]]; then echo "$*"; else (cd "$project" && "$@"); fi; }

cp "$ini" "$work/${base}_grel.ini"
run bin/stage_file --copy "$work/${base}_grel.ini"
piece=0
while IFS= read -r line; do
  name=${base}_$piece
  printf '%s\n' "$line" > "$work/${name}_worktodo.txt"
  run bin/stage_file --copy "$work/${name}_worktodo.txt"
  run bin/create_work --appname grel --wu_name "$name" --wu_template templates/grel_in.xml \
    --result_template templates/grel_out.xml "${name}_worktodo.txt" "${base}_grel.ini"
  piece=$((piece + 1))
done < "$work/pieces.txt"
echo "$piece work units for $assignment; the lines are in $work/pieces.txt"
