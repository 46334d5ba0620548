#!/usr/bin/env bash
# Installs what is needed, builds and runs the nimbtv application.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$NIMB_ROOT/scripts/build.sh" --target nimbtv
exec "$NIMB_ROOT/build/Sources/NimbTVApp/nimbtv" "$@"
