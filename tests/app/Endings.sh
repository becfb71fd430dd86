#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every way the program is ended on a Wayland compositor, each many times
# over: every run must end the process with exit code 0 within 2 s (times
# ENDINGS_SLOWDOWN, the build's own slowdown). The program runs without a
# session bus, where a close after a mouse press once left it waiting for
# ever in the platform's teardown, and is seen only by weston's output.
# Run it under tests/with-weston --size 394x419: weston has one place for
# the window, at the top left under its panel (32 pixels), behind a border
# of 3 pixels and the title bar.
#   Endings.sh PROGRAM ROW RUNS
#   Endings.sh --own-compositor PROGRAM ROW RUNS   (a compositor for each run)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ $1 == --own-compositor ]]; then
  shift
  for run in $(seq "$3"); do
    "$here/../with-weston" --size 394x419 "$0" "$1" "$2" 1 || { echo "FAIL in run $run of $3"; exit 1; }
  done
  echo "passed: $2, $3 runs"
  exit 0
fi

program=$1
row=$2
runs=$3
unset DBUS_SESSION_BUS_ADDRESS
# Under LeakSanitizer, as in Wayland.sh: Mesa's frames need the slow unwinder.
[[ -n "${LSAN_OPTIONS:-}" ]] && export LSAN_OPTIONS="$LSAN_OPTIONS:fast_unwind_on_malloc=0"
limit_ms=$(( 2000 * ${ENDINGS_SLOWDOWN:-1} ))
pid=
log=$(mktemp)
trap 'rm -f "$log"; [[ -n "$pid" ]] && kill -KILL "$pid" 2>/dev/null' EXIT

fail() { echo "FAIL: $row, run $run of $runs: $*"; [[ -s "$log" ]] && sed 's/^/  program: /' "$log"; exit 1; }
xkey() { DISPLAY=$WESTON_X_DISPLAY xdotool "$@"; }
alive() { kill -0 "$pid" 2>/dev/null; }
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# Where things are: the client area starts 3 pixels in, under the panel and
# the title bar.
title_bar=$(( 32 + 3 ))
client_x=3 client_y=$(( title_bar + 27 ))
close_box() { xkey mousemove 376 $(( title_bar + 12 )) click 1; }
# The first result field (325, 247; 52 x 21), read from weston's output
# (weston's one window on its X display, at the top left), tells the window's state: it
# shows when the window does, and changes when a press writes the result.
output=$(DISPLAY=$WESTON_X_DISPLAY xwininfo -root -children | awk '/"Weston Compositor/ { print $1; exit }')
[[ -n $output ]] || { echo "FAIL: no window of weston's on its X display"; exit 1; }
result_field() {
  DISPLAY=$WESTON_X_DISPLAY import -window "$output" -crop "52x21+$(( client_x + 325 ))+$(( client_y + 247 ))" +repage \
    -depth 8 rgb:- | md5sum | cut -c1-16
}
# The field's look once two looks in a row agree.
settled_field() {
  local before now
  before=$(result_field)
  for _ in $(seq 100); do
    sleep 0.1
    now=$(result_field)
    [[ $now == "$before" ]] && { echo "$now"; return 0; }
    before=$now
  done
  return 1
}
# Waits until the field looks other than $1, sending the input again every
# second in case the compositor did not yet route it to the window.
until_field_changes() {
  local from=$1; shift
  for _ in $(seq 10); do
    [[ $# -gt 0 ]] && xkey "$@"
    for _ in $(seq 10); do
      [[ $(result_field) != "$from" ]] && return 0
      sleep 0.1
    done
  done
  return 1
}

start() {
  local empty
  empty=$(settled_field) || fail "weston's output does not settle"
  "$program" >"$log" 2>&1 &
  pid=$!
  until_field_changes "$empty" || fail "the window did not show"
  shown=$(settled_field) || fail "the window does not settle"
  # The keys go where the pointer is on weston's X11 backend.
  xkey mousemove 200 300
}

# Ends the program by $1 (a command) and waits for the process's end.
end_by() {
  local started rc=0
  started=$(now_ms)
  "$@"
  while alive && (( $(now_ms) - started < limit_ms )); do sleep 0.02; done
  if alive; then
    local stack
    stack=$(gdb -p "$pid" -batch -ex 'thread apply all bt 8' 2>/dev/null | grep -E '^(Thread|#)' | head -40)
    fail "still running ${limit_ms} ms after $*"$'\n'"$stack"
  fi
  wait "$pid" || rc=$?
  pid=
  [[ $rc -eq 0 ]] || fail "exit code $rc after $*"
  ended_ms=$(( $(now_ms) - started ))
}

press_from_keyboard() { until_field_changes "$shown" key Return || fail "Enter did not press GO Baby"; sleep 0.5; }
# After a press, the pause of a user who reads the result.
press_with_mouse() {
  until_field_changes "$shown" mousemove $(( client_x + 56 )) $(( client_y + 330 )) click 1 ||
    fail "a click did not press GO Baby"
  sleep 0.5
}
# A double-click on the frequency field selects its text, which Ctrl+C
# offers on the clipboard; the program still holds it when it ends.
copy_frequency() {
  xkey mousemove $(( client_x + 126 )) $(( client_y + 260 )) click --repeat 2 1 sleep 0.3 key ctrl+c sleep 0.3
}
signal() { kill "-$1" "$pid"; }

slowest=0
for run in $(seq "$runs"); do
  start
  case $row in
    close_box) end_by close_box ;;
    keyboard_press_then_close_box) press_from_keyboard; end_by close_box ;;
    mouse_press_then_close_box) press_with_mouse; end_by close_box ;;
    mouse_press_then_sigterm) press_with_mouse; end_by signal TERM ;;
    copy_then_close_box) copy_frequency; end_by close_box ;;
    alt_f4) xkey mousemove $(( client_x + 200 )) $(( client_y + 340 )) click 1; end_by xkey key alt+F4 ;;
    sigterm) end_by signal TERM ;;
    sighup) end_by signal HUP ;;
    compositors_end) end_by kill -TERM "$WESTON_PID" ;;
    *) echo "FAIL: no row $row"; exit 1 ;;
  esac
  (( ended_ms > slowest )) && slowest=$ended_ms
done
echo "passed: $row, $runs runs, the slowest ended ${slowest} ms after its ending"
