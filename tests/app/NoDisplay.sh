#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started where no display can be opened, the program says so in one line on
# standard error that names the display, and ends with exit status 1: it
# never ran, so it does not end as a program that ran (0), nor by abort.
#   NoDisplay.sh PROGRAM PLATFORM_PLUGINS
# PLATFORM_PLUGINS is the folder the program's Qt loads its platform plugins
# from (the one of its own architecture, where Qt for several is installed).
set -uo pipefail

program=$1
platforms=${2:-}
failed=0
err=$(mktemp)
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$err" "$runtime"' EXIT
none=pellomar-no-compositor-$$

# A display number with no server: no socket, no lock file.
free=99
while [[ -e /tmp/.X11-unix/X$free || -e /tmp/.X$free-lock ]]; do free=$((free + 1)); done

check() {
  local name=$1 want=$2 rc=0
  shift 2
  echo "$name"
  timeout 20 env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE "$@" "$program" >/dev/null 2>"$err" || rc=$?
  local lines
  lines=$(grep -c '' "$err")
  if [[ $rc -ne 1 ]]; then
    echo "  FAIL: exit status $rc, expected 1"; failed=$((failed + 1))
  elif [[ $lines -ne 1 ]]; then
    echo "  FAIL: $lines lines on standard error, expected 1:"; sed 's/^/    /' "$err"; failed=$((failed + 1))
  elif ! grep -qF -- "$want" "$err"; then
    echo "  FAIL: \"$(cat "$err")\" does not name $want"; failed=$((failed + 1))
  fi
}

check "DISPLAY unset" "DISPLAY" -u DISPLAY
check "DISPLAY=:$free, no server" "\":$free\"" DISPLAY=":$free"
check "DISPLAY empty" "DISPLAY" DISPLAY=
# On a Wayland session the line names the Wayland display as well.
check "WAYLAND_DISPLAY naming no compositor, DISPLAY unset" \
  "cannot open the Wayland display \"$none\", nor the X display: DISPLAY is not set" \
  -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$none"
check "QT_QPA_PLATFORM=wayland, no compositor" "cannot open the Wayland display \"$none\"" \
  -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$none" QT_QPA_PLATFORM=wayland
# Each platform asked for is named, in Qt's order.
check "QT_QPA_PLATFORM=\"wayland;xcb\", neither there" \
  "cannot open the Wayland display \"$none\", nor the X display: DISPLAY is not set" \
  -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$none" QT_QPA_PLATFORM="wayland;xcb"
# A platform Qt may not have: the line lists those it has, as Qt's own
# message does.
check "QT_QPA_PLATFORM=foo" "cannot open a display with the Qt platform \"foo\"; Qt's platforms here are " \
  QT_QPA_PLATFORM=foo
listed() { grep -Eq "platforms here are (.*, )?$1(, .*)?\$" "$err"; }
if ! listed offscreen || ! listed xcb; then
  echo "  FAIL: \"$(cat "$err")\" does not list the offscreen and xcb platforms"; failed=$((failed + 1))
fi
cases=7
# Without Qt's Wayland plugin, hidden in a mount namespace of the test's own
# (root only): the line names the plugin and its package, also where a
# compositor answers.
if [[ $(id -u) -eq 0 && -n "$platforms" && -e "$platforms/libqxcb.so" ]] && unshare -m true 2>/dev/null; then
  hidden=$runtime/platforms
  mkdir "$hidden"
  for plugin in "$platforms"/*.so; do
    [[ $plugin == */libqwayland-* ]] || ln -s "$plugin" "$hidden/"
  done
  # Something that takes connections at the compositor's socket.
  /usr/bin/python3 -c 'import socket, sys, time
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(8); time.sleep(60)' "$runtime/fake-compositor" &
  listener=$!
  for _ in $(seq 100); do [[ -S "$runtime/fake-compositor" ]] && break; sleep 0.05; done
  real_program=$program
  program=$runtime/hidden-run
  printf '#!/bin/bash\nunshare -m bash -c %q "%s" "%s" %q\n' 'mount --bind "$0" "$1" && exec "$2"' "$hidden" "$platforms" "$real_program" >"$program"
  chmod +x "$program"
  check "QT_QPA_PLATFORM=wayland without the plugin" \
    "cannot use the Wayland display \"fake-compositor\": Qt's Wayland platform plugin is not installed (package qt6-wayland)" \
    -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=fake-compositor QT_QPA_PLATFORM=wayland
  check "a compositor, no plugin, DISPLAY unset" \
    "cannot use the Wayland display \"fake-compositor\": Qt's Wayland platform plugin is not installed (package qt6-wayland), nor open the X display: DISPLAY is not set" \
    -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=fake-compositor
  kill "$listener" 2>/dev/null
  cases=9
else
  echo "(the cases without Qt's Wayland plugin need root and unshare: not run)"
fi
echo "no display: $((cases - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
