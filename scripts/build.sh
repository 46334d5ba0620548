#!/usr/bin/env bash
# Installs what is needed and builds NimbTV (normal hardened build) into build/.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$NIMB_ROOT/scripts/install-deps.sh"
mkdir -p "$NIMB_ROOT/build"
nimb_configure "$NIMB_ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$NIMB_ROOT/build" -j "$NIMB_JOBS" "$@"
