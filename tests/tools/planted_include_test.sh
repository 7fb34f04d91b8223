#!/usr/bin/env bash
# The include check must refuse an include of an area the includer's target
# does not link: plant one in a scratch tree and expect the check to fail
# and name it.
set -euo pipefail
check=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/veltrin/records" "$scratch/veltrin/viewstate"
: > "$scratch/veltrin/viewstate/app_state.h"
printf '#include "veltrin/viewstate/app_state.h"\n' > "$scratch/veltrin/records/planted.cpp"
if output=$("$check" "$build" "$scratch"); then
  echo "the planted include passed the check"
  exit 1
fi
echo "$output"
grep -q 'veltrin/records/planted.cpp:1: includes veltrin/viewstate/app_state.h' <<< "$output"
