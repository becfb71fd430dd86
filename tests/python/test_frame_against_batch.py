# SPDX-License-Identifier: GPL-3.0-or-later
"""press_frame against the batch program, its oracle: on a generated table
of 100,000 links with failures of every class at every step, the frame's
CSV is the program's output byte for byte, under either separator."""

import os
import subprocess

import pandas as pd
import pellomar
import pytest
from links_table import generate

ROWS = 100_000

SEPARATORS = {
    # separator, delimiter, the batch program's locale, result columns in the input
    "period": (".", ",", "C.UTF-8", False),
    "comma": (",", ";", "de_DE.UTF-8", True),
}


@pytest.mark.parametrize("separator, delimiter, locale, stale", SEPARATORS.values(), ids=SEPARATORS.keys())
def test_the_frames_csv_is_the_batch_programs(tmp_path, batch_program, separator, delimiter, locale, stale):
    table = tmp_path / "links.csv"
    classes = generate(table, ROWS, separator, delimiter, stale)
    assert classes == {"convert", "zero", "invalid", "overflow"}

    environment = dict(os.environ, LC_ALL=locale)
    batch = subprocess.run([batch_program, str(table)], capture_output=True, env=environment)
    assert batch.returncode == 1, batch.stderr  # rows failed, all were written
    assert batch.stdout.count(b"\n") > ROWS

    df = pd.read_csv(table, sep=delimiter, dtype=str, keep_default_na=False)
    frame = pellomar.press_frame(df, decimal_separator=separator)
    if separator == ".":
        written = frame.to_csv(index=False)
    else:
        written = frame.to_csv(index=False, sep=";", decimal=",")
    ours = written.encode("utf-8")
    if ours != batch.stdout:
        theirs = batch.stdout.decode("utf-8").splitlines(keepends=True)
        mine = written.splitlines(keepends=True)
        first = next(i for i, (a, b) in enumerate(zip(mine, theirs)) if a != b)
        pytest.fail(f"line {first + 1} differs:\n frame: {mine[first]!r}\n batch: {theirs[first]!r}")
