#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The aarch64 build of the program end to end (EndToEnd.sh: presses, results,
# the error box, endings) on a private Xvfb, run by qemu-user. The kernel
# hands the binary to qemu when binfmt_misc knows aarch64 (scripts/install-deps
# aarch64-full registers it); otherwise a wrapper starts it under qemu.
#   EndToEndAarch64.sh PROGRAM
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
program=$(realpath "$1")
# An amd64 binary would pass the same cases and prove nothing here.
file -b "$program" | grep -q 'ARM aarch64' || { echo "FAIL: $program is not an aarch64 program" >&2; exit 1; }

run=$program
if ! grep -qsx enabled /proc/sys/fs/binfmt_misc/qemu-aarch64; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  run=$work/pellomar
  # exec: the emulator keeps the wrapper's process id, which the cases signal.
  printf '#!/bin/sh\nexec qemu-aarch64-static %q "$@"\n' "$program" >"$run"
  chmod +x "$run"
  echo "binfmt_misc has no qemu-aarch64 entry: starting the program through qemu-aarch64-static"
fi
"$here/../with-xvfb" "$here/EndToEnd.sh" "$run"
