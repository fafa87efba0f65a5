# Shared by the shell's test scripts; source it. Gives WORK (a temporary
# folder), PIDS (processes to end on exit; add yours), step and wait_until.
WORK=$(mktemp -d)
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT

step() { echo "-- $*"; }

# wait_until SECONDS COMMAND...: polls COMMAND every 50 ms.
wait_until() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# layout_size NAME: "WIDTH HEIGHT" of a Size in the windows' geometry
# (src/app/layout.h), as the windows are laid out.
LAYOUT_H="$(dirname "${BASH_SOURCE[0]}")/../../src/app/layout.h"
layout_size() {
  sed -n "s/^inline constexpr Size $1{\([0-9]*\), \([0-9]*\)};$/\1 \2/p" "$LAYOUT_H"
}
