#!/usr/bin/env bash
# Drives the real program under Xvfb with a fresh profile (app_smoke_test.cpp
# checks what it leaves): a new document is saved and exported by
# keystrokes, then the fixture document named on the command line is
# exported; in a document of two shapes (WORK_FOLDER/shapes.zva) both are
# selected and an effect added: the grouping tip is asked not to show again,
# and a second add shows no tip; the navigation wizard builds a bar of three
# buttons from New From Template to Finish, saved and exported; in a document
# of one text (WORK_FOLDER/text.zva) Insert > Effect... adds the first
# entrance effect of Select Effect and the document is saved; in a copy of it
# (WORK_FOLDER/clock.zva) the preselected Clock's page, reached by Option...,
# takes a radius of 555 before the effect is added; the publish
# wizard exports the movie and Help > Check for Updates... asks a loopback
# update server, which offers a newer version (answered No); in a copy of the
# fixture (WORK_FOLDER/movie.zva) the Movie tab's frame rate is set to 30,
# saved and exported. The program quits cleanly each time and a screenshot
# of the window is kept.
#   smoke_test.sh TAVISTO WORK_FOLDER FIXTURE SCREENSHOT [CORPUS_SWF]
# Exit status 77 when a tool is missing.
set -euo pipefail
if [ "${1:-}" != "--inner" ]; then
  for tool in Xvfb xdotool import; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 77; }
  done
  work=$2
  export TESSEL_CONFIG_HOME=$work/config TESSEL_DATA_HOME=$work/data TESSEL_CACHE_HOME=$work/cache
  export TESSEL_TEMP_HOME=$work/tmp
  exec "$(dirname "$0")/../../support/with_xvfb.sh" 1280x1024x24 "$0" --inner "$@"
fi
shift
tavisto=$1 work=$2 fixture=$3 screenshot=$4 corpus_swf=${5:-}
# What xdotool cannot see (the program at rest, its pop-up windows) is looked
# at by smoke_look.py beside this script.
look_helper=$(dirname "$0")/smoke_look.py
export QT_QPA_PLATFORM=xcb
# The movie player's web engine frees some of its own objects through a
# type of another size; the sanitizer is told to let that library be.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}new_delete_type_mismatch=0"

# A wait polls its condition every 0.15 s and ends as soon as it holds; its
# limit is how long the condition may take on a quick machine, stretched by
# the run's deadline factor (TESSEL_DEADLINE_FACTOR, at least 1, read with a
# "." decimal point). Each look at the screen is one short X client: a
# search of the root's own children (the program's top-level windows), not
# of every window inside them.
factor_tenths=$(LC_ALL=C awk -v f="${TESSEL_DEADLINE_FACTOR:-1}" 'BEGIN {
  if (f !~ /^([0-9]+\.?[0-9]*|\.[0-9]+)$/ || f + 0 < 1 || f + 0 > 1000) f = 1
  printf "%d\n", f * 10 }')
now_ms() { now=${EPOCHREALTIME/[.,]/}; now=$((now / 1000)); }
pid=""
wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND succeeds, SECONDS (scaled) at most
  local end
  now_ms; end=$((now + $1 * factor_tenths * 100)); shift
  while ! "$@"; do
    # A program that has ended answers no more: its output says why.
    if [ -n "$pid" ] && [ "$1" != program_ended ] && ! kill -0 "$pid" 2>/dev/null; then program_lost; fi
    now_ms; [ "$now" -lt "$end" ] || return 1
    sleep 0.15
  done
}
# A look that could not reach the X server is no answer ("no such window"):
# the run ends there, saying so.
check_look() {
  if grep -qiE "open display|connect to display" "$work/look.err"; then
    echo "the X server could not be reached:"; cat "$work/look.err"; exit 1
  fi
}
look() {  # look PATTERN: the shown top-level windows whose title matches, in $found (one a line)
  found=$(xdotool search --onlyvisible --maxdepth 1 --name "$1" 2>"$work/look.err") || true
  check_look
}
shown() { look "$1"; [ -n "$found" ]; }
gone() { look "$1"; [ -z "$found" ]; }
window() {  # window PATTERN: the first shown window whose title matches, waited for, in $window
  wait_for 30 shown "$1" || { echo "no window '$1'"; return 1; }
  window=${found%%$'\n'*}
}
unmapped() { look .; ! grep -qx "$1" <<<"$found"; }  # unmapped WINDOW: that window is no longer shown
# The program's pop-up windows on the screen (menus, drop-downs, the code
# editor's member list; not tooltips), one id a line, in $found.
popups() {
  found=$(/usr/bin/python3 "$look_helper" popups 2>"$work/look.err") || true
  check_look
}
popup_shown() { popups; [ -n "$found" ]; }
no_popup() { popups; [ -z "$found" ]; }
focused() {  # focused WINDOW: WINDOW has the keyboard; where it has not (yet), it is
  # given here and looked at again at the next poll
  local focus
  focus=$(xdotool getwindowfocus 2>"$work/look.err") || true
  check_look
  [ "$focus" = "$1" ] && return 0
  xdotool windowfocus "$1" 2>/dev/null || true
  return 1
}
take_focus() {  # take_focus WINDOW: waits until the window has the keyboard
  wait_for 30 focused "$1" || { echo "window $1 did not take the keyboard"; exit 1; }
}
find_frame() {  # the main window, in $frame (looked up at each use: the window
  # is made anew when a movie player first comes into it)
  window "Vandrel Tavisto - \[" || exit 1
  frame=$window
}
title() { xdotool getwindowname "$frame" 2>/dev/null || true; }  # the main window's, as last found
modified() { find_frame; [[ "$(title)" == *"*" ]]; }
saved_as() { find_frame; [[ "$(title)" == *"$(basename "$1")]" ]]; }  # saved_as FILE: the title names FILE, unmarked
# Whether the program has handled the keys and clicks sent to it: it has
# answered two pings sent to its main window through the X server after
# them, one after the other, so that what they queued for later (calls,
# layouts, repaints) has run too. SECONDS (scaled, 10 by default) at most.
handled() {  # handled [SECONDS]
  /usr/bin/python3 "$look_helper" handled "$pid" $(( ${1:-10} * factor_tenths / 10 )) 2>"$work/look.err" ||
    { check_look; echo "the program did not answer"; exit 1; }
}
# Whether the program has handled what it was sent and is at rest: handled,
# and then its main thread has slept through 0.2 s, so that what comes a
# moment later has come too (a button pressed by its Alt key clicks 0.1 s
# after the key; a page's work starts once it shows). Only in sessions
# without a movie player in the main window: a player keeps it drawing.
settle() {  # settle [SECONDS]
  /usr/bin/python3 "$look_helper" settle "$pid" $(( ${1:-10} * factor_tenths / 10 )) 2>"$work/look.err" ||
    { check_look; echo "the program did not come to rest"; exit 1; }
}
keys() { xdotool key --clearmodifiers --delay 60 "$@"; }
frame_keys() {  # keys for the main window, once it has the keyboard (the program
  # gives it back itself when a dialog closes; this waits for that)
  find_frame
  take_focus "$frame"
  keys "$@"
}
menu_keys() {  # menu_keys ALT-KEY KEY...: opens a menu of the main window's bar, then picks KEY... in it
  local key=$1; shift
  frame_keys "$key"
  wait_for 10 popup_shown || { echo "no menu for $key"; exit 1; }
  keys "$@"
}
click_at() {  # click_at X Y: a click at a point of the main window, handled
  find_frame
  xdotool mousemove --window "$frame" "$1" "$2" click 1
  handled
}
type_path() { xdotool type --clearmodifiers --delay 10 "$1"; }
focus_dialog() {  # the first shown window whose title matches, kept in $dialog, holding the keyboard
  window "$1" || return 1
  dialog=$window
  take_focus "$dialog"
  handled
}
enter_path() {  # enter_path PATH: types PATH into the file dialog $dialog and confirms it
  # Keys sent before the dialog's name field took them are lost on a busy
  # machine: while that same dialog is still open, the name is typed again.
  # (Only that window is retried: the export's progress dialog has the same
  # title, and a key pressed there could cancel the export.)
  for _ in 1 2 3; do
    keys ctrl+a; type_path "$1"; keys Return
    wait_for 30 unmapped "$dialog" && return 0
    take_focus "$dialog"
    handled
  done
  echo "the file dialog did not take '$1'"
  return 1
}
file_state() { stat -c '%s %y' "$1" 2>/dev/null || true; }
# written FILE BEFORE: FILE is there, not empty, and no longer as it was
# before (BEFORE: its file_state then, empty for a new file). Saves and
# exports write a file of their own and rename it into place once it is
# whole: the file never shows half written, and its size is final.
written() { [ -s "$1" ] && [ "$(file_state "$1")" != "$2" ]; }
save_in_place() {  # save_in_place FILE: Ctrl+S in the main window, FILE written anew and the title unmarked
  local before
  before=$(file_state "$1")
  frame_keys ctrl+s
  wait_for 60 written "$1" "$before" || { echo "$1 was not saved"; exit 1; }
  wait_for 10 saved_as "$1" || { echo "the title is still marked after saving $1: $(title)"; exit 1; }
}
# The movie player's web engine gives the program a GL context, for which
# libGLX_mesa loads Mesa's software driver (swrast_dri.so) and unloads it
# again when the program ends. A block that the driver's own data holds then
# has no reference left and no module to name it, and the leak checker
# counts it against the program (128 bytes from "<unknown module>", seen in
# the first session). Loaded from the start, the driver stays to the end and
# the leak check runs over everything else.
gl_driver=$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -1 || true)
run_session() {  # run_session LOG [FILE]: start, wait for the main window, the start's
  # own window gone and the start handled
  if [ -n "$gl_driver" ]; then
    LD_PRELOAD="$gl_driver${LD_PRELOAD:+:$LD_PRELOAD}" "$tavisto" "${@:2}" >"$1" 2>&1 &
  else
    "$tavisto" "${@:2}" >"$1" 2>&1 &
  fi
  pid=$! log=$1
  wait_for 90 shown "Vandrel Tavisto - \[" || { echo "no main window"; cat "$1"; exit 1; }
  # The splash window (one without a title, as the pop-up windows) lies over
  # the stage until the program has started.
  wait_for 30 no_popup || { echo "the splash window stayed"; exit 1; }
  handled 30
  find_frame
}
program_lost() {
  local status=0
  wait "$pid" || status=$?
  echo "the program ended ($status) while the script waited on it; its output ($log):"
  cat "$log"
  pid=""
  exit 1
}
program_ended() { ! kill -0 "$pid" 2>/dev/null; }
end_session() {  # end_session LOG: the program ends by itself, cleanly
  local status=0
  wait_for 60 program_ended || { echo "program did not quit"; kill "$pid"; exit 1; }
  wait "$pid" || status=$?
  pid=""
  [ "$status" -eq 0 ] || { echo "program exited with $status ($1)"; cat "$1"; exit 1; }
}
quit_session() {
  frame_keys ctrl+q
  end_session "$1"
}
# A failed step leaves the program running: a screenshot shows where it
# stood, and it ends with the script (as does the update server below).
update_server=""
finish() {
  local status=$?
  if [ -n "$pid" ]; then
    [ "$status" -eq 0 ] || import -window root "${screenshot%.png}-failed.png" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  fi
  if [ -n "$update_server" ]; then kill "$update_server" 2>/dev/null || true; fi
}
trap finish EXIT

document=$work/smoke.zva
movie=$work/smoke.swf
reopened=$work/fixture.swf

# A new document (the navigation wizard and the template chooser cancelled),
# a star drawn through the Rectangle button's picture menu: save by Ctrl+S (a
# first save asks for the name), export by Ctrl+E.
run_session "$work/first.log"
# A start without a file offers the templates first; Cancel keeps the
# blank movie.
focus_dialog "New From Template"
# The navigation wizard, two steps right of Blank Document and Banner (the
# page-flip album follows it), opens at its template page
# (kept as a second screenshot); Cancel asks first, and its OK brings the
# chooser back over a blank document.
keys Right Right Return
focus_dialog "Navigation Wizard"
wizard=$dialog
import -window root "${screenshot%.png}_wizard.png" || true
confirmation() { look 'Navigation Wizard'; found=$(grep -vx "$wizard" <<<"$found" || true); [ -n "$found" ]; }
keys Escape
wait_for 10 confirmation || { echo "no confirmation"; exit 1; }
take_focus "${found%%$'\n'*}"
keys Return
wait_for 10 gone 'Navigation Wizard' || { echo "the wizard did not end"; exit 1; }
focus_dialog "New From Template"
keys Escape
wait_for 10 gone 'New From Template' || { echo "the template chooser stayed"; exit 1; }
handled
# The Rectangle button's arrow opens its picture menu; the fourth picture
# is the star, dragged out on the stage. (Points in the frame's client
# area: the frame starts at 50, 50 of a 1280 x 1024 screen; the Undo and
# Redo buttons before it carry drop-down arrows.)
find_frame
xdotool mousemove --window "$frame" 556 35 click 1
wait_for 10 popup_shown || { echo "no picture menu"; exit 1; }
handled
import -window root "${screenshot%.png}-shapes.png" || true
xdotool mousemove --window "$frame" 542 123 click 1
wait_for 10 no_popup || { echo "the picture menu stayed"; exit 1; }
handled
drag() {  # drag X0 Y0 DX DY: a press, eight moves, a release (client points)
  xdotool mousemove --window "$frame" "$1" "$2" mousedown 1
  for step in 1 2 3 4 5 6 7 8; do
    # (Paces the pointer as a hand moves it: the stage takes every step.)
    xdotool mousemove --window "$frame" $(($1 + $3 * step / 8)) $(($2 + $4 * step / 8)); sleep 0.05
  done
  xdotool mouseup 1
}
# The star takes two drags: the first sets the inner radius around the
# centre, the second the outer points; the star is drawn when the second
# ends, which marks the document changed.
drag 500 440 40 0
handled
# (Paces the second press apart from the first, as a hand's would: both are
# at one point, and 0.4 s apart they would make a double click.)
sleep 0.5
drag 500 440 100 30
wait_for 10 modified || { echo "no star drawn: $(title)"; exit 1; }
import -window root "${screenshot%.png}-star.png" || true
# A letter typed with the text tool and selected: 5000 typed into the font
# size field and Enter. The field takes the largest size, 2048, and says
# so once; the text gets that size. (Client points of the 1280 x 1024
# screen: the frame starts at 50, 50.)
click_at 610 36
xdotool mousemove --window "$frame" 430 380 mousedown 1
# (Paces the pointer, as in drag.)
for step in 1 2 3 4 5 6; do xdotool mousemove --window "$frame" $((430 + step * 30)) $((380 + step * 8)); sleep 0.05; done
xdotool mouseup 1
# The text box is made and its editor takes the keyboard.
settle
# One letter: at 2048 points every letter would wrap onto a line of its own.
xdotool type --delay 50 "H"
keys ctrl+a
handled
click_at 208 846
click_at 274 770
keys ctrl+a
xdotool type --delay 50 "5000"
keys Return
message_boxes() { look '^Vandrel Tavisto$'; grep -c . <<<"$found" || true; }
a_message() { [ "$(message_boxes)" -ge 1 ]; }
no_message() { [ "$(message_boxes)" -eq 0 ]; }
wait_for 20 a_message || {
  import -window root "${screenshot%.png}-no-message.png" || true
  echo "no message for the font size"; exit 1; }
import -window root "${screenshot%.png}-font-size.png" || true
# Counted once the program is at rest: a second message would be up by then.
settle
echo "font size messages: $(message_boxes)"
window '^Vandrel Tavisto$'
take_focus "$window"
keys Return
wait_for 10 no_message || { echo "the message did not close"; exit 1; }
settle
echo "font size messages after OK: $(message_boxes)"
# The text edit ends with the arrow tool.
click_at 374 36
frame_keys ctrl+s
focus_dialog "Save"
enter_path "$document"
wait_for 60 written "$document" "" || { echo "document not saved"; exit 1; }
wait_for 10 saved_as "$document" || { echo "the title does not name the saved document: $(title)"; exit 1; }
frame_keys ctrl+e
focus_dialog "Export"
enter_path "$movie"
wait_for 90 written "$movie" "" || { echo "movie not exported"; exit 1; }
import -window root "$screenshot" || true
quit_session "$work/first.log"

# The fixture named on the command line, exported.
run_session "$work/second.log" "$fixture"
title=$(title)
case "$title" in *"$(basename "$fixture")"*) ;; *) echo "title does not name the document: $title"; exit 1 ;; esac
frame_keys ctrl+e
focus_dialog "Export"
enter_path "$reopened"
wait_for 90 written "$reopened" "" || { echo "second movie not exported"; exit 1; }
quit_session "$work/second.log"

# Two shapes selected on the canvas (Ctrl+Tab gives it the keyboard), then
# Add Effect > Entrance > the first effect: the tip before grouping shows in
# the program's check message box; its box is ticked and OK pressed. The
# document is left unsaved.
tip_shown() { shown '^Vandrel Tavisto$'; }
select_all() {  # Ctrl+Tab gives the canvas the keyboard, Ctrl+A selects what it holds
  frame_keys ctrl+Tab
  frame_keys ctrl+a
  # The selection enables the tool bar's effect buttons.
  handled
}
add_effect() {  # the tool bar's Add Effect button, then the first entrance effect
  find_frame
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  xdotool mousemove $((X + 57)) $((Y + 71)) click 1
  wait_for 10 popup_shown || { echo "Add Effect opened no menu"; exit 1; }
  handled
  keys Down Right
  wait_for 10 popup_count 2 || { echo "no Entrance menu"; exit 1; }
  handled
  keys Return
  wait_for 10 no_popup || { echo "the Add Effect menu stayed"; exit 1; }
}
popup_count() { popups; [ "$(grep -c . <<<"$found")" -ge "$1" ]; }
quit_answering() {  # quit_answering LOG KEY: Ctrl+Q, the save question answered by KEY
  frame_keys ctrl+q
  wait_for 10 tip_shown || { echo "no question before quitting a changed document"; exit 1; }
  take_focus "${found%%$'\n'*}"
  keys "$2"
  end_session "$1"
}
run_session "$work/third.log" "$work/shapes.zva"
select_all
add_effect
focus_dialog '^Vandrel Tavisto$' || { echo "no tip before grouping"; exit 1; }
keys shift+Tab space Return
wait_for 20 gone '^Vandrel Tavisto$' || { echo "the tip did not close"; exit 1; }
wait_for 10 modified || { echo "no effect added: $(title)"; exit 1; }
quit_answering "$work/third.log" n

# The same two shapes in a new session: the effect is added without the
# tip, and the document saved (the question's default answer). (The tip
# would show before the effect is added, which marks the document changed.)
run_session "$work/fourth.log" "$work/shapes.zva"
select_all
add_effect
tip_or_effect() { tip_shown || modified; }
wait_for 20 tip_or_effect || { echo "no effect added: $(title)"; exit 1; }
handled
if tip_shown; then
  echo "the tip showed again"
  exit 1
fi
import -window root "${screenshot%.png}-effect.png" || true
quit_answering "$work/fourth.log" Return

# The navigation wizard to its end: the first template, three buttons typed
# in the button dialog (the second opening its link in "_blank"), a column,
# the generation, Finish; the bar is saved (WORK_FOLDER/navigation.zva) and
# exported (WORK_FOLDER/navigation.swf). (A button pressed by its Alt key
# clicks a moment later: settle waits for that. No movie player has come
# into the main window yet in this session.)
run_session "$work/fifth.log"
focus_dialog "New From Template"
# The chooser comes back at the last choice: counted from the first entry.
keys Left Left Left Right Right Return
focus_dialog "Navigation Wizard"
wizard=$dialog
keys alt+n
settle
add_button() {  # add_button TEXT LINK TARGET: the Add button's dialog, filled and confirmed
  take_focus "$wizard"
  keys alt+a
  focus_dialog "Add Button"
  local box=$dialog
  keys ctrl+a; type_path "$1"; keys Tab ctrl+a; type_path "$2"; keys Tab ctrl+a; type_path "$3"
  keys Return
  wait_for 10 unmapped "$box" || { echo "the button dialog stayed"; exit 1; }
  handled
}
add_button Home index.html _self
add_button News news.html _blank
add_button About about.html _top
import -window root "${screenshot%.png}-buttons.png" || true
take_focus "$wizard"
keys alt+n
settle
keys alt+v alt+n
# The generation runs once its page shows, and the program is at rest when
# it is done; Finish is then the default button.
settle 60
import -window root "${screenshot%.png}-generated.png" || true
take_focus "$wizard"
keys Return
wait_for 30 gone 'Navigation Wizard' || { echo "the wizard did not finish"; exit 1; }
frame_keys ctrl+s
focus_dialog "Save"
enter_path "$work/navigation.zva"
wait_for 60 written "$work/navigation.zva" "" || { echo "navigation bar not saved"; exit 1; }
frame_keys ctrl+e
focus_dialog "Export"
enter_path "$work/navigation.swf"
wait_for 90 written "$work/navigation.swf" "" || { echo "navigation bar not exported"; exit 1; }
import -window root "${screenshot%.png}-navigation.png" || true
quit_session "$work/fifth.log"

if [ -n "$corpus_swf" ]; then
  # A corpus movie imported with "Parse the file and import the parts": the
  # parse dialog runs on the resource cache and the resource tab opens the
  # movie's categories; the folder drop-down (typed to by the keyboard) picks
  # "images", whose first thumbnail is added to the scene from its menu; the
  # document is saved and exported.
  parts_document=$work/parts.zva
  parts_movie=$work/parts.swf
  # The resource tab's movie player is a web engine, which frees with another
  # size than it allocated: the sanitizer lets that pass in this session. Its
  # GL context's driver is loaded from the start (as in every session, see
  # gl_driver above); without that driver here the session runs without the
  # leak check.
  if [ -n "$gl_driver" ]; then
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:new_delete_type_mismatch=0" run_session "$work/fifth.log"
  else
    ASAN_OPTIONS="${ASAN_OPTIONS:-}:new_delete_type_mismatch=0:detect_leaks=0" run_session "$work/fifth.log"
  fi
  focus_dialog "New From Template"
  keys Escape
  wait_for 10 gone 'New From Template' || { echo "the template chooser stayed"; exit 1; }
  find_frame
  old_frame=$frame
  menu_keys alt+f i
  focus_dialog "Import"
  enter_path "$corpus_swf"
  focus_dialog "Import SWF"
  keys Return
  wait_for 60 gone 'Import SWF' || { echo "the import question stayed"; exit 1; }
  wait_for 60 test -s "$work/cache/tavisto/Resource/Cache/cache.db" || { echo "the movie was not parsed into the cache"; exit 1; }
  # The resource tab opens the movie's categories in its movie player, the
  # first in this session: the main window is made anew for it.
  frame_renewed() { unmapped "$old_frame" && shown "Vandrel Tavisto - \["; }
  wait_for 60 frame_renewed || { echo "the resource tab opened no movie player"; exit 1; }
  handled 60
  import -window root "${screenshot%.png}-parts.png" || true
  # The resource tab's "Select resource" button, right of its folder label.
  find_frame
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  select_x=$((X + WIDTH - 17)) select_y=$((Y + 334))
  xdotool mousemove "$select_x" "$select_y" click 1
  wait_for 10 popup_shown || { echo "no folder drop-down"; exit 1; }
  handled
  import -window root "${screenshot%.png}-parts-tree.png" || true
  # The folder typed to: the tree opens at the movie, its categories listed
  # under it, and an "i" finds the first entry below it that starts so, its
  # category "images". (Not from anywhere else: the stock resources'
  # "Images" and the folders along the movie's path, which may start with an
  # "i" too, come before it.)
  keys i
  handled
  import -window root "${screenshot%.png}-parts-images.png" || true
  keys Escape
  wait_for 10 no_popup || { echo "the folder drop-down stayed"; exit 1; }
  handled
  # The first thumbnail, below the folder label: its menu, "Add to Scene".
  xdotool mousemove $((select_x - 150)) $((select_y + 50)) click 3
  wait_for 10 popup_shown || { echo "no thumbnail menu"; exit 1; }
  handled
  import -window root "${screenshot%.png}-parts-menu.png" || true
  keys Down Return
  wait_for 10 no_popup || { echo "the thumbnail menu stayed"; exit 1; }
  # The image may ask how it comes in: once the program is at rest, that
  # question is up or does not come.
  handled
  if shown 'Import Image'; then
    focus_dialog "Import Image"
    keys Return
    wait_for 10 gone 'Import Image' || { echo "the image question stayed"; exit 1; }
    handled
  fi
  import -window root "${screenshot%.png}-parts-added.png" || true
  frame_keys ctrl+s
  focus_dialog "Save"
  enter_path "$parts_document"
  wait_for 60 written "$parts_document" "" || { echo "the parts document was not saved"; exit 1; }
  frame_keys ctrl+e
  focus_dialog "Export"
  enter_path "$parts_movie"
  wait_for 90 written "$parts_movie" "" || { echo "the parts movie was not exported"; exit 1; }
  quit_session "$work/fifth.log"
fi

# One text selected, Insert > Effect... (F3): Select Effect opens (kept as a
# screenshot); the first entrance effect is picked from the tree and OK
# pressed; the document is saved by Ctrl+S.
# The dialog's movie player brings up the desktop's GL driver, which the
# process unloads before it ends: the leak checker cannot name the driver's
# allocations and would count them against the program. This session runs
# without it.
cp "$work/text.zva" "$work/clock.zva"
saved_asan=$ASAN_OPTIONS
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/sixth.log" "$work/text.zva"
export ASAN_OPTIONS=$saved_asan
select_all
frame_keys F3
focus_dialog '^Select Effect$' || { echo "no Select Effect dialog"; cat "$work/sixth.log"; exit 1; }
shot=0
for _ in 1 2 3; do
  # The tree has the keyboard: its first group's first effect, then OK.
  keys Home Down
  handled
  if [ $shot = 0 ]; then import -window root "${screenshot%.png}-select-effect.png" || true; shot=1; fi
  keys Return
  wait_for 10 gone '^Select Effect$' && break
  take_focus "$dialog"
done
wait_for 10 gone '^Select Effect$' || { echo "Select Effect did not close"; exit 1; }
wait_for 10 modified || { echo "no effect added: $(title)"; exit 1; }
save_in_place "$work/text.zva"
quit_session "$work/sixth.log"

# The Clock effect preselected in Select Effect: Option... shows the effect
# pack's page, the radius (Alt+A) typed as 555 and Enter (which commits the
# field and presses OK), OK in Select Effect; the document is saved.
profile="$work/config/Kalimbrex/Vandrel Tavisto.ini"
printf '[Dialogs\\Select Effect]\n"Effect Preview Selected"="{16651253-C128-4BC3-9825-CC714ED64F81}"\n' >> "$profile"
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/clock.log" "$work/clock.zva"
export ASAN_OPTIONS=$saved_asan
select_all
frame_keys F3
focus_dialog '^Select Effect$' || { echo "no Select Effect dialog"; cat "$work/clock.log"; exit 1; }
select_dialog=$dialog
keys alt+o
focus_dialog '^Preview Options$' || { echo "Option... opened no sheet"; exit 1; }
keys alt+a
keys ctrl+a
xdotool type --delay 50 "555"
handled
import -window root "${screenshot%.png}-pack-page.png" || true
keys Return
wait_for 10 gone '^Preview Options$' || { echo "the options sheet stayed"; exit 1; }
take_focus "$select_dialog"
keys Return
wait_for 10 gone '^Select Effect$' || { echo "Select Effect did not close"; exit 1; }
wait_for 10 modified || { echo "no effect added: $(title)"; exit 1; }
save_in_place "$work/clock.zva"
quit_session "$work/clock.log"

# File > Publish...: the export choice (preset), a path, Next, Finish; the
# movie is written to WORK_FOLDER/published.swf. Then, with the profile's
# update server set to a loopback server that offers a newer version, Help >
# Check for Updates... asks whether to upgrade (kept as a screenshot) and is
# answered No. The server's log of request paths is WORK_FOLDER/updates.log.
cat >"$work/update_server.py" <<'PY'
import http.server, sys
answer = b"\xef\xbb\xbf<update><error>0</error><id>tavisto</id><version>99.0</version><build>1</build>" \
         b"<url>https://updates.example/tavisto</url></update>"
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[2], "a") as log:
            log.write(self.path + "\n")
        self.send_response(200)
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
open(sys.argv[1], "w").write(str(server.server_port))
server.serve_forever()
PY
/usr/bin/python3 "$work/update_server.py" "$work/update_port" "$work/updates.log" &
update_server=$!
wait_for 30 test -s "$work/update_port" || { echo "the update server did not start"; exit 1; }
printf '\n[Check for Updates]\n"Server"="http://127.0.0.1:%s"\n' "$(cat "$work/update_port")" \
  >>"$work/config/Kalimbrex/Vandrel Tavisto.ini"
# The document's movie player (a web engine) keeps two blocks of its
# generated code to the end, which the leak checker cannot name: this session
# runs without it, as the Select Effect session does.
saved_asan=$ASAN_OPTIONS
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/seventh.log" "$document"
export ASAN_OPTIONS=$saved_asan
menu_keys alt+f p
focus_dialog "^Publish$"
wizard=$dialog
keys Return
handled
keys ctrl+a
type_path "$work/published.swf"
keys Return
wait_for 120 written "$work/published.swf" "" || { echo "the wizard did not export"; exit 1; }
handled
import -window root "${screenshot%.png}-published.png" || true
take_focus "$wizard"
keys Return
wait_for 30 gone '^Publish$' || { echo "the wizard did not finish"; exit 1; }
menu_keys alt+h c
wait_for 30 shown '^Vandrel Tavisto$' || { echo "no answer to the update check"; exit 1; }
handled
import -window root "${screenshot%.png}-update.png" || true
focus_dialog '^Vandrel Tavisto$'
keys alt+n
wait_for 30 gone '^Vandrel Tavisto$' || { echo "the question stayed"; exit 1; }
quit_session "$work/seventh.log"


# The scene's Action tab in a copy of the fixture (WORK_FOLDER/script.zva):
# a script with an error on its third line typed into the editor and
# checked (the Output pane lists it), then replaced by a fixed one; "this."
# opens the member list (kept as a screenshot), Escape closes it and the dot
# goes again; a click on the stage leaves the editor, which commits the text;
# saved in place. (Client points of the 1280 x 1024 screen.)
cp "$fixture" "$work/script.zva"
# The same web engine as in the sessions above: no leak check here either.
saved_asan=$ASAN_OPTIONS
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/eighth.log" "$work/script.zva"
export ASAN_OPTIONS=$saved_asan
click_at 90 846    # the Scene tab
click_at 246 696   # its Action page
click_at 577 780   # the editor
xdotool type --clearmodifiers --delay 40 "a = 1;"; keys Return
xdotool type --clearmodifiers --delay 40 "b = 2;"; keys Return
xdotool type --clearmodifiers --delay 40 "c = = ;"
click_at 255 723   # Check Syntax
import -window root "${screenshot%.png}-syntax.png" || true
click_at 90 846
click_at 246 696
click_at 577 780
keys ctrl+a
xdotool type --clearmodifiers --delay 40 "stop();"; keys Return
xdotool type --clearmodifiers --delay 40 "this."
wait_for 10 popup_shown || { echo "no member list"; exit 1; }
handled
import -window root "${screenshot%.png}-member-list.png" || true
keys Escape BackSpace BackSpace BackSpace BackSpace BackSpace
click_at 590 500   # the stage
save_in_place "$work/script.zva"
quit_session "$work/eighth.log"

# The movie's properties in a copy of the fixture (WORK_FOLDER/movie.zva): a
# click on the empty stage shows the Movie tab's Properties page; 30 typed
# into "Frame rate" and Enter, saved in place by Ctrl+S and exported by
# Ctrl+E (WORK_FOLDER/movie.swf).
cp "$fixture" "$work/movie.zva"
saved_asan=$ASAN_OPTIONS
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/ninth.log" "$work/movie.zva"
export ASAN_OPTIONS=$saved_asan
click_at 590 500   # the empty stage
click_at 232 764   # the frame rate
keys ctrl+a
xdotool type --clearmodifiers --delay 40 "30"; keys Return
handled
import -window root "${screenshot%.png}-movie-page.png" || true
click_at 590 500   # the stage again: a line edit keeps Ctrl+E for itself
save_in_place "$work/movie.zva"
frame_keys ctrl+e
focus_dialog "Export"
enter_path "$work/movie.swf"
wait_for 90 written "$work/movie.swf" "" || { echo "the movie of the movie page was not exported"; exit 1; }
quit_session "$work/ninth.log"

# The object pages in a document of one rectangle (WORK_FOLDER/object.zva,
# 200 x 150 pixels placed at 50, 50 on the stage): a click on it shows the
# Object tab, 123.45 typed into the Properties page's X field and Enter
# moves it; Ctrl+Z, Ctrl+Y, Ctrl+S, quit. (Client points of the 1280 x 1024
# screen: the stage's origin sits at 368, 325 of the frame.)
# The document's movie player leaves the same unnamed blocks as above.
saved_asan=$ASAN_OPTIONS
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/object.log" "$work/object.zva"
export ASAN_OPTIONS=$saved_asan
click_at 518 450   # the rectangle
click_at 155 746   # the Properties page's X field
keys ctrl+a
xdotool type --clearmodifiers --delay 40 "123.45"
keys Return
wait_for 10 modified || { echo "the X field moved nothing: $(title)"; exit 1; }
handled
import -window root "${screenshot%.png}-object-page.png" || true
click_at 518 450   # the rectangle again: the canvas takes the keys
frame_keys ctrl+z
handled
frame_keys ctrl+y
handled
save_in_place "$work/object.zva"
quit_session "$work/object.log"

# The button of WORK_FOLDER/button.zva selected; the Object tab's
# "Advanced..." opens the Advanced sheet, "Edit Text..." its text dialog;
# the text retyped as "Changed", OK, OK, saved by Ctrl+S (kept as
# button-edited.zva); then Ctrl+Z and a second save give back the
# fixture's text.
click_in() {  # click_in WINDOW X Y: a click at X, Y of the window (of the main
  # window for "frame"), handled; negative values count from its right or
  # bottom edge
  local target=$1 x=$2 y=$3 WIDTH HEIGHT
  if [ "$target" = frame ]; then find_frame; target=$frame; fi
  eval "$(xdotool getwindowgeometry --shell "$target" | grep -E '^(WIDTH|HEIGHT)=')"
  [ "$x" -lt 0 ] && x=$((WIDTH + x))
  [ "$y" -lt 0 ] && y=$((HEIGHT + y))
  xdotool mousemove --window "$target" "$x" "$y" click 1
  handled
}
# The profile the sessions above left starts the movie player's web engine,
# whose GL driver allocations the leak checker cannot name: no leak check
# here either.
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/template.log" "$work/button.zva"
export ASAN_OPTIONS=$saved_asan
select_all
click_in frame 152 846   # the Object tab
click_in frame 437 722   # Advanced...
focus_dialog '^Advanced$' || { echo "no Advanced sheet"; cat "$work/template.log"; exit 1; }
sheet=$dialog
import -window root "${screenshot%.png}-advanced.png" || true
click_in "$sheet" -63 -63   # Edit Text...
focus_dialog '^Edit Text$' || { echo "no Edit Text dialog"; cat "$work/template.log"; exit 1; }
keys ctrl+a
xdotool type --clearmodifiers --delay 40 "Changed"
keys Tab
handled
click_in "$dialog" -138 -14   # OK
take_focus "$sheet"
click_in "$sheet" -138 -24    # OK
wait_for 10 gone '^Advanced$' || { echo "the Advanced sheet did not close"; exit 1; }
save_in_place "$work/button.zva"
cp "$work/button.zva" "$work/button-edited.zva"
frame_keys ctrl+z
wait_for 10 modified || { echo "Ctrl+Z undid nothing: $(title)"; exit 1; }
save_in_place "$work/button.zva"
quit_session "$work/template.log"

# The component of WORK_FOLDER/component.zva selected: its Parameters page
# shows the "Label" field; "Go" typed there and Enter replace the value in
# one step; the document is saved by Ctrl+S.
export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
run_session "$work/component.log" "$work/component.zva"
export ASAN_OPTIONS=$saved_asan
select_all
click_in frame 139 697   # the Parameters tab
click_in frame 214 737   # the Label field
keys ctrl+a
xdotool type --clearmodifiers --delay 40 "Go"
keys Return
handled
import -window root "${screenshot%.png}-parameters.png" || true
save_in_place "$work/component.zva"
quit_session "$work/component.log"

echo "session done"
