#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program on a real X server with a window manager, driven by keys
# and window manager requests as a user drives it; fields are read by
# selecting them and copying, as a user would. Run it under tests/with-xvfb.
# Every case (a function case_NAME), or those named.
#   EndToEnd.sh PROGRAM [NAME...]
set -uo pipefail

program=$1
shift
passed=0
failed=0
pid=
window=
log=$(mktemp)
trap 'rm -f "$log"; [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null' EXIT

fail() { echo "  FAIL: $*"; return 1; }

# shellcheck source=poll.sh
source "$(dirname "$0")/poll.sh"

windows() { xdotool search --onlyvisible --name '^Pellomar$' 2>/dev/null | sort; }
count_is() { [[ $(windows | grep -c .) -eq $1 ]]; }
focus_is() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]]; }
# The window manager's own record of the active window, which it writes once
# it has taken the focus in: before that, a key it binds (Alt+F4) finds no
# window to act on, though the X server already sends keys to the window.
wm_active_is() {
  local active
  active=$(xprop -root _NET_ACTIVE_WINDOW 2>/dev/null | awk '{ print $NF }')
  [[ $active == 0x* ]] && (( active == $1 ))
}
alive() { kill -0 "$pid" 2>/dev/null; }

start() {
  "$program" >"$log" 2>&1 &
  pid=$!
  eventually count_is 1 || { fail "no window \"Pellomar\" mapped"; return 1; }
  window=$(windows)
  eventually focus_is "$window" || { fail "the window did not take the focus"; return 1; }
  eventually wm_active_is "$window" || { fail "the window manager did not make the window active"; return 1; }
}

# Waits for the program to end; fails unless it ends with exit code 0.
ends_with_zero() {
  local rc=0 waited=0
  while alive && ((waited < 100)); do sleep 0.1; waited=$((waited + 1)); done
  alive && { fail "still running after $1"; kill -KILL "$pid"; wait "$pid" 2>/dev/null; pid=; return 1; }
  wait "$pid" || rc=$?
  pid=
  [[ $rc -eq 0 ]] || { fail "exit code $rc after $1"; cat "$log"; return 1; }
}

clipboard() { xclip -o -selection clipboard 2>/dev/null; }
# Copies the focused field's whole text (or the box's) and prints it.
copy_focused() {
  printf '%s' '<nothing copied>' | xclip -selection clipboard -i
  xdotool key --clearmodifiers "$@" ctrl+c
  eventually bash -c '[[ "$(xclip -o -selection clipboard 2>/dev/null)" != "<nothing copied>" ]]'
  clipboard
}
expect_copy() {
  local want=$1 got
  shift
  got=$(copy_focused "$@")
  [[ "$got" == "$want" ]] || fail "copied \"${got:0:80}\", expected \"$want\""
}
new_box() { windows | grep -vx "$window"; }

case_starts_with_its_title_icon_and_focus_on_the_button() {
  start || return 1
  xprop -id "$window" WM_NAME | grep -q '"Pellomar"' || fail "title" || return 1
  # _NET_WM_ICON: width, height, then clear (0x00000000) at the top left.
  # It follows the first paint.
  icon_is_the_program_s() {
    [[ $(xprop -id "$window" -f _NET_WM_ICON 32c _NET_WM_ICON | head -c 60) == *"= 255, 255, 0,"* ]]
  }
  eventually icon_is_the_program_s || fail "icon is not the 255 x 255 one" || return 1
  # Enter presses the button, which has the focus: both results filled.
  xdotool key Return
  expect_copy "-53" shift+Tab || return 1                       # TxtSignal2, before Button1 in the cycle
  expect_copy "-53" Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab || return 1   # round to TxtSignal1
  kill -TERM "$pid"
  ends_with_zero SIGTERM
}

case_a_bad_field_shows_one_box_after_which_the_program_carries_on() {
  start || return 1
  xdotool key Tab ctrl+a
  xdotool type abc
  xdotool key shift+Tab Return
  eventually count_is 2 || fail "no error box" || return 1
  local box
  box=$(new_box)
  xprop -id "$box" WM_TRANSIENT_FOR | grep -qi "$(printf '0x%x' "$window")" || fail "the box is not the window's" || return 1
  eventually focus_is "$box" || fail "the box has not the focus" || return 1
  expect_copy "'abc' is not a valid floating point value." || return 1
  xdotool key Return
  eventually count_is 1 || fail "the box did not close" || return 1
  eventually focus_is "$window" || fail "the window is not active again" || return 1
  # The window takes input: the next press shows a new box.
  xdotool key Return
  eventually count_is 2 || fail "no second box" || return 1
  xdotool key Return
  eventually count_is 1 || fail "the second box did not close" || return 1
  alive || fail "the program ended" || return 1
  kill -TERM "$pid"
  ends_with_zero SIGTERM
}

case_minimising_and_restoring_keeps_the_focus() {
  start || return 1
  xdotool key Tab Tab                                           # Edit2
  xdotool windowminimize "$window"
  eventually bash -c "xprop -id $window WM_STATE | grep -q Iconic" || fail "not minimised" || return 1
  wmctrl -i -a "$window"
  eventually bash -c "xprop -id $window WM_STATE | grep -q Normal" || fail "not restored" || return 1
  eventually focus_is "$window" || fail "not active after restoring" || return 1
  expect_copy "10" || return 1                                  # still in Edit2
  xdotool key alt+F4
  ends_with_zero "Alt+F4"
}

case_the_window_managers_close_request_ends_it() {
  start || return 1
  wmctrl -i -c "$window"                                        # as the taskbar's Close does
  ends_with_zero "a close request"
}

case_alt_f4_ends_it() {
  start || return 1
  xdotool key alt+F4
  ends_with_zero "Alt+F4"
}

case_signals_end_it() {
  local signal
  for signal in TERM HUP INT; do
    start || return 1
    kill -"$signal" "$pid"
    ends_with_zero "SIG$signal" || return 1
  done
}

case_sigterm_ends_it_while_the_box_is_open() {
  start || return 1
  xdotool key Tab ctrl+a
  xdotool type x
  xdotool key shift+Tab Return
  eventually count_is 2 || fail "no error box" || return 1
  kill -TERM "$pid"
  ends_with_zero "SIGTERM with the box open"
}

case_a_wayland_display_with_no_compositor_falls_back_to_x_without_a_word() {
  local runtime
  runtime=$(mktemp -d)
  chmod 700 "$runtime"
  XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=pellomar-no-compositor-$$ XDG_SESSION_TYPE=wayland \
    env -u QT_QPA_PLATFORM "$program" >"$log" 2>&1 &
  pid=$!
  eventually count_is 1 || { fail "no window on X"; rm -rf "$runtime"; return 1; }
  rm -rf "$runtime"
  [[ ! -s "$log" ]] || { fail "standard error: $(head -c 300 "$log")"; return 1; }
  kill -TERM "$pid"
  ends_with_zero SIGTERM
}

case_the_x_server_going_away_ends_it() {
  # A display of its own, which this case ends as the end of a session does.
  local fdfile display xvfb rc=0
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
  xvfb=$!
  eventually test -s "$fdfile" || { fail "no second X server"; kill "$xvfb"; return 1; }
  display=:$(head -n1 "$fdfile")
  rm -f "$fdfile"
  DISPLAY=$display "$program" >"$log" 2>&1 &
  pid=$!
  DISPLAY=$display eventually bash -c "xdotool search --onlyvisible --name '^Pellomar\$' >/dev/null" ||
    { fail "no window on the second display"; kill "$xvfb"; return 1; }
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null
  ends_with_zero "the X server's end"
}

cases=("$@")
((${#cases[@]})) || mapfile -t cases < <(declare -F | awk '{print $3}' | grep '^case_' | sed 's/^case_//')
for name in "${cases[@]}"; do
  case=case_$name
  declare -F "$case" >/dev/null || { echo "no case $name"; failed=$((failed + 1)); continue; }
  echo "$name"
  if "$case"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    [[ -n "$pid" ]] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=; }
  fi
done
echo "end to end: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
