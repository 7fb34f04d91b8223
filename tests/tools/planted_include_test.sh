#!/usr/bin/env bash
# The include check must refuse an include of an area the includer's target
# does not link, and an include of state in a view folder (views reach it
# only through veltrin/bind), also one reached through a binding header the
# view includes, and a public binding header that reaches state though no
# view includes it: plant each in a scratch tree and expect the check to
# fail and name each.
set -euo pipefail
check=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/veltrin/records" "$scratch/veltrin/viewdata" "$scratch/veltrin/ui" "$scratch/veltrin/views" \
  "$scratch/veltrin/bind" "$scratch/veltrin/views/dashboard"
: > "$scratch/veltrin/viewdata/app_state.h"
printf '#include "veltrin/viewdata/app_state.h"\n' > "$scratch/veltrin/records/planted.cpp"
printf '#include "veltrin/ui/theme.h"\n#include "veltrin/state/settings_cells.h"\n' > "$scratch/veltrin/ui/planted.cpp"
printf '#include "veltrin/cells/cells.h"\n' > "$scratch/veltrin/views/planted.cpp"
printf '#include "veltrin/cells/cells.h"\n' > "$scratch/veltrin/bind/planted_watch.h"
printf '#include "veltrin/bind/planted_watch.h"\n' > "$scratch/veltrin/bind/planted_value.h"
: > "$scratch/veltrin/bind/planted_clear.h"
printf '#include "veltrin/bind/command_table.h"\n' > "$scratch/veltrin/bind/planted_calls.h"
printf '#include "veltrin/cells/cells.h"\n' > "$scratch/veltrin/bind/command_table.h"
printf '#include "veltrin/bind/planted_clear.h"\n#include "veltrin/bind/planted_value.h"\n' \
  > "$scratch/veltrin/views/dashboard/planted.cpp"
if output=$("$check" "$build" "$scratch"); then
  echo "the planted include passed the check"
  exit 1
fi
echo "$output"
grep -q 'veltrin/records/planted.cpp:1: includes veltrin/viewdata/app_state.h' <<< "$output"
grep -q 'veltrin/ui/planted.cpp:2: includes veltrin/state/settings_cells.h, but views reach state only through veltrin/bind' <<< "$output"
grep -q 'veltrin/views/planted.cpp:1: includes veltrin/cells/cells.h, but views reach state only through veltrin/bind' <<< "$output"
if grep -q 'veltrin/ui/planted.cpp:1' <<< "$output"; then
  echo "named a line it should not: veltrin/ui/planted.cpp:1"
  exit 1
fi
grep -q 'veltrin/views/dashboard/planted.cpp:2: includes veltrin/bind/planted_value.h, which reaches veltrin/cells/cells.h through veltrin/bind/planted_value.h -> veltrin/bind/planted_watch.h -> veltrin/cells/cells.h' <<< "$output"
if grep -q 'veltrin/views/dashboard/planted.cpp:1' <<< "$output"; then
  echo "named a line it should not: veltrin/views/dashboard/planted.cpp:1"
  exit 1
fi
grep -q 'veltrin/bind/planted_calls.h:1: includes veltrin/bind/command_table.h, which reaches veltrin/cells/cells.h; a public binding header reaches no state' <<< "$output"
if grep -q 'veltrin/bind/command_table.h:1' <<< "$output"; then
  echo "refused the state side: veltrin/bind/command_table.h"
  exit 1
fi
