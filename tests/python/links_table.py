# SPDX-License-Identifier: GPL-3.0-or-later
"""Generated tables of links, with failures of every class at every step, as
the frame's tests and the Dask tests read them."""

import csv
import random

import pellomar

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


def generate(path, rows, separator=".", delimiter=",", result_columns_in_input=False, first_state=None):
    """A table of `rows` links, written as a spreadsheet would; returns
    the failure classes it holds."""
    rng = random.Random(first_state if first_state is not None else 23 if separator == "." else 24)
    header = COLUMNS + ["link", "note"]
    if result_columns_in_input:
        # A table that already went through the program: its result columns
        # are worked out anew in their places.
        header += ["error", "path_loss_db"]
    # One column order for every table of a kind, as a glob of files has.
    random.Random(len(header)).shuffle(header)
    cases = failures(separator)
    classes = set()
    with open(path, "w", newline="", encoding="utf-8") as out:
        writer = csv.writer(out, delimiter=delimiter, lineterminator="\n")
        writer.writerow(header)
        for i in range(rows):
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
