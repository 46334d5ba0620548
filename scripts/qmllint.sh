#!/usr/bin/env bash
# Lints the QML files of the kit's modules ("NimbKit", "NimbSuite",
# "NimbAISettings") and of the application's module "NimbTV" with Qt's qmllint,
# against the QML modules as the build folder holds them (their qmldir and the
# qmltypes made from the C++ types), so a view that reads a member the C++
# side does not have fails here instead of at run time. Fails on unqualified
# access, unknown properties and unresolvable types, and on qmllint's other
# warnings except ids in deferred properties (Qt Quick Controls' contentItem)
# and import notes, which are reported only: Debian's Qt5Compat names a types
# file for its private effects module that it does not install, and GStreamer's
# video item registers itself without a module description. An import that
# does not resolve still fails here, through the types it leaves unresolved.
# A line that Qt 6.4's qmllint misreads carries "// qmllint disable <category>"
# with the reason beside it. scripts/test.sh runs this after the build.
#
# Usage: scripts/qmllint.sh [build folder]   (default: build/)
set -uo pipefail
source "$(dirname "$0")/env.sh"
build="${1:-$NIMB_ROOT/build}"

qmllint="$(command -v qmllint6 || true)"
[ -n "$qmllint" ] || qmllint=/usr/lib/qt6/bin/qmllint
if [ ! -x "$qmllint" ]; then
  echo "qmllint: not found (sudo apt install qt6-declarative-dev-tools)" >&2
  exit 1
fi

# The import folder of each module the build made: the folder above its
# qmldir, one level per part of its URI.
imports=()
while IFS= read -r qmldir; do
  uri="$(sed -n 's/^module //p' "$qmldir" | head -n 1)"
  [ -n "$uri" ] || continue
  dir="$(dirname "$qmldir")"
  IFS=. read -ra parts <<<"$uri"
  for _ in "${parts[@]}"; do dir="$(dirname "$dir")"; done
  imports+=(-I "$dir")
done < <(find "$build/Sources" -name qmldir -not -path '*/.rcc/*' -not -path '*/.qt/*' | sort)
if [ "${#imports[@]}" -eq 0 ]; then
  echo "qmllint: no QML modules under $build/Sources; build first" >&2
  exit 1
fi

mapfile -t files < <(find "$NIMB_ROOT/Sources/NimbKit" -path '*/Qml/qml/*.qml' | sort
  find "$NIMB_ROOT/Sources/NimbTVApp/Views" -name '*.qml' | sort)
if "$qmllint" "${imports[@]}" --unqualified warning --property warning --type warning \
    --deferred-property-id info --import info "${files[@]}"; then
  echo "qmllint: ${#files[@]} files clean"
else
  echo "qmllint: FAILED (${#files[@]} files linted)" >&2
  exit 1
fi
