#!/usr/bin/env bash
# --help and --version of the programs: the text on standard output, nothing
# on standard error, status 0. No display is reachable, so vpo-analyzer fails
# if it tries to open its window instead of printing.
#   program_information_test.sh VERSION VPO_ANALYZER VPO_INSTRUMENT_SIM
set -uo pipefail
version="$1"
analyzer="$2"
sim="$3"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

# program | arguments | the first line of standard output (a glob)
cases=(
  "$analyzer|--version|vpo-analyzer $version"
  "$analyzer|--help|Usage: vpo-analyzer *"
  "$analyzer|-h|Usage: vpo-analyzer *"
  "$analyzer|-platform offscreen --version|vpo-analyzer $version"
  "$analyzer|--help --version|Usage: vpo-analyzer *"
  "$sim|--version|vpo-instrument-sim $version"
  "$sim|--help|Usage: vpo-instrument-sim *"
)
fail=0
errors_file=$(mktemp)
trap 'rm -f "$errors_file"' EXIT
for entry in "${cases[@]}"; do
  IFS='|' read -r program args first <<<"$entry"
  name="$(basename "$program") $args"
  # shellcheck disable=SC2086 # the arguments are split on purpose
  output=$(timeout 20 "$program" $args 2>"$errors_file")
  status=$?
  errors=$(cat "$errors_file")
  line=$(head -n 1 <<<"$output")
  if [ $status -ne 0 ]; then
    echo "$name: status $status, not 0"
    fail=1
  fi
  # shellcheck disable=SC2053 # the expected line is a glob
  if [[ "$line" != $first ]]; then
    echo "$name: first line '$line', not '$first'"
    fail=1
  fi
  if [ -n "$errors" ]; then
    echo "$name: wrote to standard error: $errors"
    fail=1
  fi
done
[ $fail -eq 0 ] && echo "--help and --version ok"
exit $fail
