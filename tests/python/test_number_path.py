# SPDX-License-Identifier: GPL-3.0-or-later
"""A number is pressed as its shortest round-trip text: the number path
gives the text path's bits. Taking a double straight into the extended
format instead would change the path loss's last bits in about one row in
fifty, which the random streams here would show."""

import numpy as np
import pellomar
from conftest import same_results
from hypothesis import given, settings
from hypothesis import strategies as st

# Reproducible: the same examples on every run and machine.
RUNS = settings(max_examples=400, deadline=None, derandomize=True)

# Mostly the range where the press gets to its sums, and now and then any
# double (infinities and NaNs fail as their texts do) or a long integer.
NUMBER = st.one_of(
    st.floats(min_value=1e-6, max_value=1e6),
    st.floats(min_value=-1e6, max_value=1e6),
    st.floats(),
    st.integers(min_value=-(10**25), max_value=10**25),
)
LINK = st.tuples(*([NUMBER] * 8))


def texts(numbers, separator="."):
    return [repr(x).replace(".", separator) for x in numbers]


@RUNS
@given(LINK, st.sampled_from([".", ","]))
def test_a_link_of_numbers_presses_as_its_texts(numbers, separator):
    by_number = pellomar.press(*numbers, decimal_separator=separator, errors="record")
    by_text = pellomar.press(*texts(numbers, separator), decimal_separator=separator, errors="record")
    same_results(by_number, by_text)


@RUNS
@given(st.lists(LINK, min_size=1, max_size=40))
def test_arrays_of_numbers_press_as_their_texts(links):
    columns = list(zip(*links))
    by_number = pellomar.press(*(np.array(c, dtype=object) for c in columns), errors="record")
    by_text = pellomar.press(*(np.array(texts(c), dtype=object) for c in columns), errors="record")
    same_results(by_number, by_text)


def test_a_fixed_stream_of_full_precision_doubles_presses_as_its_texts():
    # Frequencies and distances with all 17 digits, where the direct
    # conversion would differ most often.
    rng = np.random.default_rng(23)
    rows = 20000
    frequency = rng.uniform(1.0, 100000.0, rows)
    distance = rng.uniform(0.01, 1000.0, rows)
    power = rng.uniform(-30.0, 60.0, rows)
    gain = rng.uniform(0.0, 40.0, rows)
    connectors = rng.integers(0, 8, rows)
    numbers = (frequency, distance, power, gain, connectors, power[::-1], gain[::-1], connectors[::-1])
    by_number = pellomar.press(*numbers, errors="record")
    by_text = pellomar.press(*(np.array([repr(x) for x in a.tolist()], dtype=object) for a in numbers),
                             errors="record")
    assert not any(by_text.error)
    same_results(by_number, by_text)
