#!/usr/bin/env bash
# Runs a command under an X server of its own and gives its exit status:
#   with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
# Xvfb picks a free display itself (-displayfd), so that tests starting side
# by side never race for one display number (as xvfb-run -a does). The
# server ends with the command.
set -uo pipefail
screen=$1
shift
folder=$(mktemp -d)
mkfifo "$folder/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" 2>"$folder/log" &
server=$!
display=""
read -r display <"$folder/display" || true
if [ -z "$display" ]; then
  echo "with_xvfb.sh: Xvfb did not start:" >&2
  cat "$folder/log" >&2
  wait "$server" 2>/dev/null
  rm -rf "$folder"
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$folder"
exit "$status"
