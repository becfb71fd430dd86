#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a Wayland compositor, read through the accessibility
# bus and driven by real keys and clicks. Run it under dbus-run-session,
# tests/with-weston --size 394x419 and tests/with-accessibility-bus: on an
# output one pixel wider and taller than the window with its title bar and
# the shell's panel (32 pixels), weston has only one place for it, at the
# top left under the panel, so its close box is at a known place. Weston
# leaves title bars to its clients: the window is a frame of 393 x 386 with
# a border of 3 pixels and a title bar of 27 around the client area.
#   Wayland.sh PROGRAM CASE
set -uo pipefail

program=$1
case=$2
here=$(dirname "$0")
pid=
log=$(mktemp)
# Under LeakSanitizer: a leak inside the driver that Mesa loads for Qt's
# Wayland plugin has frames without a module, where the fast unwinder stops
# short of Mesa's EGL library, by which tests/lsan.supp knows it.
[[ -n "${LSAN_OPTIONS:-}" ]] && export LSAN_OPTIONS="$LSAN_OPTIONS:fast_unwind_on_malloc=0"
trap 'rm -f "$log"; [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null' EXIT

fail() { echo "FAIL: $*"; [[ -s "$log" ]] && sed 's/^/  program: /' "$log"; exit 1; }
# shellcheck source=poll.sh
source "$(dirname "$0")/poll.sh"
a11y() { /usr/bin/python3 "$here/accessible.py" "$@" 2>/dev/null; }
xkey() { DISPLAY=$WESTON_X_DISPLAY xdotool "$@"; }
alive() { kill -0 "$pid" 2>/dev/null; }
main_window() { a11y windows | grep -x 'frame|Pellomar|modeless|393x386'; }
client_area() { a11y nodes panel | grep -x '|387x353' >/dev/null; }
# The colour of a pixel of weston's output.
pixel() { DISPLAY=$WESTON_X_DISPLAY import -window root -crop "1x1+$1+$2" +repage -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}'; }
window_count() { [[ $(a11y windows | grep -c .) -eq $1 ]]; }

# start [NAME=VALUE...]: the program, with those variables set for it.
start() {
  env "$@" "$program" >"$log" 2>&1 &
  pid=$!
  eventually main_window >/dev/null || { a11y windows; fail "no frame \"Pellomar\" of 393 x 386 on the accessibility bus"; }
  # Weston gives a new window the keyboard; the pointer goes into the
  # compositor's own window so that weston reads the keys.
  xkey mousemove 200 300
  sleep 0.3
}

# A key or a click that weston may not yet route to the window, while it is
# still being mapped, is sent again until what it does is seen.
until_seen() {
  local what=$1; shift
  for _ in $(seq 10); do
    xkey "$@"
    for _ in $(seq 40); do
      "$what" && return 0
      sleep 0.05
    done
  done
  return 1
}
# The program on a connection to weston that it is handed in WAYLAND_SOCKET,
# as a compositor starts a client of its own: WAYLAND_DISPLAY unset, the
# session a Wayland one, so that libwayland has only that connection and Qt
# only Wayland (DISPLAY is unset).
start_on_a_handed_over_connection() {
  /usr/bin/python3 -c '
import os, socket, sys
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], os.environ["WAYLAND_DISPLAY"]))
fd = connection.detach()
os.set_inheritable(fd, True)
environment = dict(os.environ, WAYLAND_SOCKET=str(fd), XDG_SESSION_TYPE="wayland")
del environment["WAYLAND_DISPLAY"]
os.execve(sys.argv[1], [sys.argv[1]], environment)
' "$program" >"$log" 2>&1 &
  pid=$!
  eventually main_window >/dev/null || { a11y windows; fail "no frame \"Pellomar\" of 393 x 386 on the accessibility bus"; }
}

both_results() { [[ $(a11y texts | grep -cx -- -53) -eq 2 ]]; }
modal_box() { a11y windows | grep -q '|Pellomar|modal|'; }
ended() { ! alive; }
push_button() { [[ $(a11y button "GO Baby") == $'actions: Press=\nrelations: ' ]]; }

ends_with_zero() {
  local rc=0
  for _ in $(seq 100); do alive || break; sleep 0.1; done
  alive && fail "still running after $1"
  wait "$pid" || rc=$?
  pid=
  [[ $rc -eq 0 ]] || fail "exit code $rc after $1"
}

case $case in
  platform_title_size_and_default_press)
    start
    grep -q '/libqwayland-generic[.]so' "/proc/$pid/maps" || fail "Qt's wayland plugin is not loaded"
    grep -q '/libqxcb[.]so' "/proc/$pid/maps" && fail "Qt's xcb plugin is loaded"
    # What a screen reader expects of a push button: pressing is its one
    # action, and it controls no other object.
    eventually push_button || { a11y button "GO Baby"; fail "the button's actions and relations"; }
    until_seen both_results key Return ||
      { a11y texts; fail "Enter on the button did not write -53 into both result fields"; }
    kill -TERM "$pid"
    ends_with_zero SIGTERM
    ;;
  a_bad_press_shows_a_modal_box)
    start
    a11y set-text 2400 abc || fail "cannot set the frequency field"
    until_seen modal_box key Return || { a11y windows; fail "no modal box"; }
    a11y labels Pellomar | grep -qxF "'abc' is not a valid floating point value." || { a11y labels Pellomar; fail "the box's text"; }
    # The box: a frame 6 pixels wider and 33 taller than the box it holds,
    # with a close box alone.
    frame=$(a11y nodes "alert message")
    box=$(a11y nodes panel | grep -vx -e '|387x353' -e 'Site [12]|.*')
    [[ ${frame%%|*} == Pellomar && -n $box && -z ${box%%|*} ]] || fail "the box's frame and the box in it: $frame, $box"
    frame=${frame#*|} box=${box#*|}
    [[ $(( ${frame%x*} - ${box%x*} ))x$(( ${frame#*x} - ${box#*x} )) == 6x33 ]] ||
      fail "the box's frame is $frame around $box"
    buttons=$(a11y nodes "push button" | sort | tr '\n' ' ')
    [[ $buttons == "Close|18x18 Close|18x18 GO Baby|97x33 Minimise|18x18 OK|77x26 " ]] ||
      fail "the box's title bar has other buttons than close: $buttons"
    xkey key Return
    eventually window_count 1 || fail "the box did not close"
    alive || fail "the program ended with the box"
    kill -TERM "$pid"
    ends_with_zero SIGTERM
    ;;
  the_close_box_ends_it)
    start
    # The title bar's close box: 26 pixels from the right edge of the
    # 393-pixel-wide window, in its 30-pixel title bar under the panel.
    until_seen ended mousemove 376 47 click 1
    ends_with_zero "a click on the close box"
    ;;
  the_title_bar_offers_no_maximise_and_moves_the_window)
    start
    eventually client_area || { a11y nodes panel; fail "no client area of 387 x 353 in the frame"; }
    buttons=$(a11y nodes "push button" | sort | tr '\n' ' ')
    [[ $buttons == "Close|18x18 GO Baby|97x33 Minimise|18x18 " ]] ||
      fail "the title bar's buttons are not minimise and close alone: $buttons"
    # The title bar, 200 pixels in, clear of the title and the buttons, is
    # dragged 60 pixels down: the bar's colour goes along, the window's
    # own face comes where it was. The colours are read 50 pixels to the
    # right of the pointer, clear of its cursor.
    # A click on the client area's bare face first makes the window active,
    # so that the bar keeps its colour through the drag.
    xkey mousemove 180 400 click 1
    sleep 0.5
    bar=$(pixel 250 45)
    face=$(pixel 250 105)
    [[ -n $bar && $bar != "$face" ]] || fail "the title bar's colour $bar is not told from the window's $face"
    xkey mousemove 200 45 mousedown 1 sleep 0.5 mousemove 200 60 sleep 0.2 mousemove 200 80 sleep 0.2 \
         mousemove 200 105 sleep 0.5 mouseup 1
    moved() { [[ $(pixel 250 105) == "$bar" ]]; }
    eventually moved || fail "the title bar did not follow the drag: $(pixel 250 105) where $bar was expected"
    [[ $(pixel 250 45) != "$bar" ]] || fail "the title bar is still at the top after the drag"
    alive || fail "the program ended after the drag"
    kill -TERM "$pid"
    ends_with_zero SIGTERM
    ;;
  a_connection_handed_over_in_wayland_socket_is_taken)
    start_on_a_handed_over_connection
    grep -q '/libqwayland-generic[.]so' "/proc/$pid/maps" || fail "Qt's wayland plugin is not loaded"
    grep -q '/libqxcb[.]so' "/proc/$pid/maps" && fail "Qt's xcb plugin is loaded"
    alive || fail "the program ended"
    kill -TERM "$pid"
    ends_with_zero SIGTERM
    ;;
  the_compositors_end_ends_it)
    start
    kill -TERM "$WESTON_PID"
    ends_with_zero "the compositor's end"
    ;;
  maximise_and_full_screen_requests_leave_it_running)
    # What the window is asked and what it answers, in the program's own
    # words (ui/FixedFrame.cpp): each state change Qt reports, with the
    # window's size, and each time it is mapped again in the normal state.
    start QT_LOGGING_RULES=pellomar.window.state.debug=true
    said() { grep -c '^pellomar.window.state: ' "$log"; }
    # Whether one of the lines said after the first $1 matches $2.
    said_since() { grep '^pellomar.window.state: ' "$log" | tail -n +"$(($1 + 1))" | grep -qF -- "$2"; }
    maximised='state QFlags<Qt::WindowState>(WindowMaximized) size QSize(393, 386)'
    answered='mapped again in the normal state'
    normal='state QFlags<Qt::WindowState>(WindowNoState) size QSize(393, 386)'
    full_screen='state QFlags<Qt::WindowState>(WindowFullScreen) size QSize(393, 386)'
    # Weston's own shortcut Super+Shift+M, twice: each time weston maximises
    # the window, and the program maps it again in its normal state at its
    # own size; the focus then moves, and the window draws again.
    for round in 1 2; do
      before=$(said)
      xkey key super+shift+m
      eventually said_since "$before" "$maximised" || fail "round $round: the window was not maximised"
      eventually said_since "$before" "$answered" || fail "round $round: the program did not answer the maximise"
      eventually said_since "$before" "$normal" || fail "round $round: the window is not back in its normal state"
      eventually main_window >/dev/null || { a11y windows; fail "round $round: the window is not back at 393 x 386"; }
      xkey mousemove 100 300 mousemove 200 300 key Tab
    done
    # A double-click on the title bar, which maximises elsewhere, asks
    # nothing: after it, weston's Super+Shift+F makes the window full screen,
    # at its own size, and the second one makes it normal again, and neither
    # time was it maximised.
    before=$(said)
    xkey mousemove 150 47 click --repeat 2 1
    xkey mousemove 200 300 key super+shift+f
    eventually said_since "$before" "$full_screen" || fail "the window was not made full screen"
    eventually main_window >/dev/null || { a11y windows; fail "the full-screen window is not at 393 x 386"; }
    xkey key Tab key super+shift+f
    eventually said_since "$before" "$normal" || fail "the window did not leave full screen"
    ! said_since "$before" "$maximised" || fail "a double-click on the title bar maximised the window"
    eventually main_window >/dev/null || { a11y windows; fail "the window is not back at 393 x 386"; }
    alive || fail "the program ended"
    kill -TERM "$pid"
    ends_with_zero SIGTERM
    ;;
  *)
    fail "no case $case"
    ;;
esac
echo "passed: $case"
