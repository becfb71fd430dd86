# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that drive the real program.

# Polls a command for up to 10 s.
eventually() {
  for _ in $(seq 200); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
