#!/usr/bin/env bash
# The include check must refuse an include of an area the includer's target
# does not link, and an include of state in a view folder (views reach it
# only through veltrin/bind): plant both in a scratch tree and expect the
# check to fail and name each.
set -euo pipefail
check=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/veltrin/records" "$scratch/veltrin/viewstate" "$scratch/veltrin/ui" "$scratch/veltrin/views"
: > "$scratch/veltrin/viewstate/app_state.h"
printf '#include "veltrin/viewstate/app_state.h"\n' > "$scratch/veltrin/records/planted.cpp"
printf '#include "veltrin/ui/theme.h"\n#include "veltrin/state/settings_cells.h"\n' > "$scratch/veltrin/ui/planted.cpp"
printf '#include "veltrin/cells/cells.h"\n' > "$scratch/veltrin/views/planted.cpp"
if output=$("$check" "$build" "$scratch"); then
  echo "the planted include passed the check"
  exit 1
fi
echo "$output"
grep -q 'veltrin/records/planted.cpp:1: includes veltrin/viewstate/app_state.h' <<< "$output"
grep -q 'veltrin/ui/planted.cpp:2: includes veltrin/state/settings_cells.h, but views reach state only through veltrin/bind' <<< "$output"
grep -q 'veltrin/views/planted.cpp:1: includes veltrin/cells/cells.h, but views reach state only through veltrin/bind' <<< "$output"
! grep -q 'veltrin/ui/planted.cpp:1' <<< "$output"
