#!/usr/bin/env bash
# Runs a command under an X server of its own and gives its exit status:
#   with_xvfb.sh WIDTHxHEIGHTxDEPTH COMMAND [ARGUMENT...]
# Xvfb picks a free display itself (-displayfd), so that tests starting side
# by side never race for one display number (as xvfb-run -a does). The
# server ends with the command, or when this script is stopped. When the
# command fails, the end of the server's log is shown, and whether the
# server was still running.
#
# -noreset: by default the server resets itself whenever its last client
# disconnects, and a client that connects while it resets is refused
# ("Can't open display", "could not connect to display"). A script that
# drives a program with short-lived tools (xdotool, import) makes each of
# them the last client whenever the program is not running, between two of
# its sessions or before it has connected: in a loop of such connections
# about one in ten was refused, and a program started then could not start.
#
# -r: no key repeats. xdotool presses and lets go of a key in two requests;
# on a busy machine it may stall between them for longer than the repeat
# delay, and a repeating server would type the letter again and again.
set -uo pipefail
screen=$1
shift
folder=$(mktemp -d)
mkfifo "$folder/display"
# (The server's output goes to its log: a server left behind holds no pipe
# of the caller's open.)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset -r 3>"$folder/display" >"$folder/log" 2>&1 </dev/null &
server=$!
command=""
# Stopped, the script stops the command and the server at once.
trap 'kill ${command:+"$command"} "$server" 2>/dev/null; rm -rf "$folder"; exit 143' TERM INT HUP
display=""
read -r display <"$folder/display" || true
if [ -z "$display" ]; then
  echo "with_xvfb.sh: Xvfb did not start:" >&2
  cat "$folder/log" >&2
  wait "$server" 2>/dev/null
  rm -rf "$folder"
  exit 1
fi
# (Started in the background, with this script's input, so that a signal to
# the script is taken while the command runs.)
exec 4<&0
DISPLAY=":$display" "$@" <&4 4<&- &
command=$!
wait "$command"
status=$?
if [ "$status" -ne 0 ]; then
  if kill -0 "$server" 2>/dev/null; then
    echo "with_xvfb.sh: the command failed ($status); the X server :$display was still running" >&2
  else
    wait "$server" 2>/dev/null
    echo "with_xvfb.sh: the command failed ($status); the X server :$display had ended (status $?)" >&2
  fi
  echo "with_xvfb.sh: the end of the X server's log:" >&2
  tail -n 40 "$folder/log" >&2
fi
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
rm -rf "$folder"
exit "$status"
