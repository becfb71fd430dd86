#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Started where no display can be opened, the program says so in one line on
# standard error that names the display, and ends with exit status 1: it
# never ran, so it does not end as a program that ran (0), nor by abort.
#   NoDisplay.sh PROGRAM
set -uo pipefail

program=$1
failed=0
err=$(mktemp)
trap 'rm -f "$err"' EXIT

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
echo "no display: $((3 - failed)) passed, $failed failed"
[[ $failed -eq 0 ]]
