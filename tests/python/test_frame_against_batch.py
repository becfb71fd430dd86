# SPDX-License-Identifier: GPL-3.0-or-later
"""press_frame against the batch program, its oracle: on a generated table
of 100,000 links with failures of every class at every step, the frame's
CSV is the program's output byte for byte, under either separator."""

import csv
import io
import os
import random
import subprocess

import pandas as pd
import pellomar
import pytest

ROWS = 100_000
COLUMNS = list(pellomar.INPUT_COLUMNS)
(FREQUENCY, DISTANCE, TX1, GAIN1, CONNECTORS1, TX2, GAIN2, CONNECTORS2) = COLUMNS


def number(rng, low, high, separator):
    """A number as a user types one: any of the forms the field reads."""
    value = rng.uniform(low, high)
    form = rng.randrange(8)
    if form == 0:
        text = str(round(value))
    elif form == 1:
        text = "%.*f" % (rng.randrange(1, 6), value)
    elif form == 2:
        text = "%.4e" % value
    elif form == 3:
        text = "%.3E" % value
    elif form == 4:
        text = " %g " % value
    elif form == 5:
        text = ("+" if value >= 0 else "") + repr(value)
    elif form == 6:
        text = "%08.2f" % value
    else:
        text = "%.1f" % value
        text = text[:-1] if rng.random() < 0.5 else text  # "5." reads as 5
    return text.replace(".", separator)


# Each failure class at each step where it arises: the fields to set, and
# the class of the failure. The signals of every row stay below 10**15 dBm,
# where the batch's texts and pandas' integers agree, and no cell holds a
# lone CR, which Python's csv writer leaves unquoted (test_frame.py has the
# cases where the two differ).
def failures(separator):
    wrong = "1.5" if separator == "," else "1,5"
    texts = ["abc", "", wrong, "1e 5", "\t5", '2"4', "x;y,z", "two\nlines", " 10 km\u00b2", "1.2.3", "INF", "0x10"]
    cases = []
    for field in COLUMNS:  # a text that is no number, in every field: steps 1 to 10
        cases += [({field: t}, "convert") for t in texts]
    cases += [
        ({FREQUENCY: "0"}, "zero"),
        ({FREQUENCY: "-0"}, "zero"),
        ({FREQUENCY: "1E-4999"}, "zero"),
        ({FREQUENCY: "0", DISTANCE: "abc"}, "zero"),
        ({DISTANCE: "0"}, "zero"),
        ({FREQUENCY: "-5"}, "invalid"),
        ({DISTANCE: "-1"}, "invalid"),
        ({TX1: "1E19"}, "invalid"),
        ({CONNECTORS1: "7E308"}, "invalid"),
        ({TX2: "-1E19"}, "invalid"),
        ({CONNECTORS1: "1E309"}, "overflow"),
        ({CONNECTORS2: "7.1907726E308"}, "overflow"),
        ({TX1: "1E4932", GAIN1: "1E4932"}, "overflow"),
        ({TX2: "1E4932", GAIN2: "1E4932", TX1: "-1E4932"}, "overflow"),
    ]
    return cases


NOTES = ["", "plain", "with, comma", "with; semicolon", 'a "quote"', "two\nlines", "caf\u00e9", " spaced "]


def generate(path, separator, delimiter, result_columns_in_input):
    """The table, written as a spreadsheet would; returns the failure
    classes it holds."""
    rng = random.Random(23 if separator == "." else 24)
    header = COLUMNS + ["link", "note"]
    if result_columns_in_input:
        # A table that already went through the program: its result columns
        # are worked out anew in their places.
        header += ["error", "path_loss_db"]
    rng.shuffle(header)
    cases = failures(separator)
    classes = set()
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, delimiter=delimiter, lineterminator="\n")
        writer.writerow(header)
        for i in range(ROWS):
            row = {
                FREQUENCY: number(rng, 1, 100000, separator),
                DISTANCE: number(rng, 0.01, 1000, separator),
                TX1: number(rng, -30, 60, separator),
                GAIN1: number(rng, -5, 45, separator),
                CONNECTORS1: str(rng.randrange(0, 9)),
                TX2: number(rng, -30, 60, separator),
                GAIN2: number(rng, -5, 45, separator),
                CONNECTORS2: number(rng, 0, 8, separator),
                "link": "L%06d" % i,
                "note": rng.choice(NOTES),
                "error": "stale",
                "path_loss_db": "1",
            }
            if rng.random() < 0.2:
                fields, cls = rng.choice(cases)
                row.update(fields)
                classes.add(cls)
            writer.writerow([row[c] for c in header])
    return classes


SEPARATORS = {
    # separator, delimiter, the batch program's locale, result columns in the input
    "period": (".", ",", "C.UTF-8", False),
    "comma": (",", ";", "de_DE.UTF-8", True),
}


@pytest.mark.parametrize("separator, delimiter, locale, stale", SEPARATORS.values(), ids=SEPARATORS.keys())
def test_the_frames_csv_is_the_batch_programs(tmp_path, batch_program, separator, delimiter, locale, stale):
    table = tmp_path / "links.csv"
    classes = generate(table, separator, delimiter, stale)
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
