# SPDX-License-Identifier: GPL-3.0-or-later
"""pellomar.press on the engine's press table, broadcasting and bad calls."""

import builtins
import subprocess

import numpy as np
import pandas as pd
import pellomar
import press_table
import pytest
from conftest import double_bits, failure_class, same_results

ROWS = press_table.ROWS


def expected_signal(text):
    return None if text == "" else text


def shown(signal, separator):
    """A signal as the window shows it, None where it wrote nothing."""
    return None if signal is None else press_table.number_to_text(signal, separator)


@pytest.mark.parametrize("row", ROWS, ids=[r["name"] for r in ROWS])
def test_a_row_of_the_press_table_gives_its_results_and_failure(row):
    separator = row["separator"]
    result = pellomar.press(*row["texts"], decimal_separator=separator, errors="record")
    assert shown(result.signal_at_site2_dbm, separator) == expected_signal(row["signal_at_site2"])
    assert shown(result.signal_at_site1_dbm, separator) == expected_signal(row["signal_at_site1"])
    if row["path_loss_bits"]:
        assert double_bits(result.path_loss_db) == row["path_loss_bits"]
    else:
        assert np.isnan(result.path_loss_db)
    assert result.error == row["error"]

    if not row["error"]:
        assert pellomar.press(*row["texts"], decimal_separator=separator) == result
        return
    with pytest.raises(pellomar.PressError) as raised:
        pellomar.press(*row["texts"], decimal_separator=separator)
    assert type(raised.value) is failure_class(row["error"])
    # The window's message, which the box ends with a period.
    assert raised.value.message == row["error"][:-1]
    assert str(raised.value) == raised.value.message
    assert raised.value.index is None


def as_arrays(scalar):
    """A scalar call's result as the one element of an array call's."""
    def signal(v):
        return np.ma.masked_array([0 if v is None else v], mask=[v is None], dtype=np.int64)

    return pellomar.PressResult(
        signal(scalar.signal_at_site2_dbm),
        signal(scalar.signal_at_site1_dbm),
        np.array([scalar.path_loss_db]),
        np.array([scalar.error], dtype=object),
    )


@pytest.mark.parametrize("separator", [".", ","])
def test_the_press_table_as_arrays_gives_each_rows_scalar_results(separator):
    rows = [r for r in ROWS if r["separator"] == separator]
    columns = [np.array([r["texts"][k] for r in rows], dtype=object) for k in range(8)]
    whole = pellomar.press(*columns, decimal_separator=separator, errors="record")
    for i, row in enumerate(rows):
        one = pellomar.press(*row["texts"], decimal_separator=separator, errors="record")
        same_results(as_arrays(one), pellomar.PressResult(*(field[i : i + 1] for field in whole)))

    first = next(i for i, r in enumerate(rows) if r["error"])
    with pytest.raises(pellomar.PressError) as raised:
        pellomar.press(*columns, decimal_separator=separator)
    assert type(raised.value) is failure_class(rows[first]["error"])
    assert raised.value.index == (first,)


@pytest.mark.parametrize(
    "cls, builtin",
    [
        (pellomar.ConvertError, ValueError),
        (pellomar.ZeroDivideError, ZeroDivisionError),
        (pellomar.InvalidOpError, ArithmeticError),
        (pellomar.OverflowError, builtins.OverflowError),
    ],
)
def test_each_failure_class_is_a_press_error_and_the_nearest_builtin(cls, builtin):
    assert issubclass(cls, pellomar.PressError) and issubclass(cls, builtin)


def test_an_element_of_a_two_dimensional_call_is_named_by_its_index():
    distances = np.array([[10, 10, 10], [10, 0, 10]])
    with pytest.raises(pellomar.ZeroDivideError) as raised:
        pellomar.press(2400, distances, 20, 24, 1, 20, 24, 1)
    assert raised.value.index == (1, 1)
    assert distances[raised.value.index] == 0


def test_the_first_failure_is_raised_however_far_into_the_rows():
    # Past the first block of rows the module takes texts for.
    powers = np.full(40000, "20", dtype=object)
    powers[35000] = "abc"
    powers[39000] = "1E19"
    with pytest.raises(pellomar.ConvertError) as raised:
        pellomar.press(2400, 10, powers, 24, 1, 20, 24, 1)
    assert raised.value.index == (35000,)
    assert raised.value.message == "'abc' is not a valid floating point value"


def test_a_scalar_call_gives_python_scalars():
    result = pellomar.press(2400, 10, 20, 24, 1, 20, 24, 1)
    assert result == (-53, -53, 120.05422483423212, "")
    assert [type(v) for v in result] == [int, int, float, str]
    failed = pellomar.press(2400, 10, 20, 24, 1, "abc", 24, 1, errors="record")
    assert failed.signal_at_site2_dbm == -53 and failed.signal_at_site1_dbm is None
    assert failed.error == "'abc' is not a valid floating point value."


def test_every_digit_of_a_signal_is_kept():
    # The window shows 9.99999999999993E15.
    assert pellomar.press(2400, 10, "1E16", 24, 1, 20, 24, 1).signal_at_site2_dbm == 9999999999999927


def text_of(x):
    """What a user would type for one element: Python's repr of a double,
    numpy's of its own width, an integer's digits, a text as it is."""
    if isinstance(x, (str, bytes)):
        return x
    if isinstance(x, (np.floating, float)) and not isinstance(x, (np.float32, np.float16, np.longdouble)):
        return repr(float(x))
    if isinstance(x, (np.floating,)):
        return str(x)
    return str(int(x))


def reference(arguments):
    """Each element pressed alone from its text: what broadcasting must give."""
    arrays = np.broadcast_arrays(*(np.asarray(a) for a in arguments))
    shape = arrays[0].shape
    site2 = np.ma.masked_all(shape, dtype=np.int64)
    site1 = np.ma.masked_all(shape, dtype=np.int64)
    loss = np.full(shape, np.nan)
    error = np.full(shape, "", dtype=object)
    for index in np.ndindex(shape):
        r = pellomar.press(*(text_of(a[index]) for a in arrays), errors="record")
        if r.signal_at_site2_dbm is not None:
            site2[index] = r.signal_at_site2_dbm
        if r.signal_at_site1_dbm is not None:
            site1[index] = r.signal_at_site1_dbm
        loss[index] = r.path_loss_db
        error[index] = r.error
    return pellomar.PressResult(site2, site1, loss, error)


GRID = np.array([[900.0, 2400.0, 5800.0], [17555.0, 0.0, -5.0]])
ZERO_D = [np.array(2400), np.array(10.0)] + [np.array(v) for v in (20, 24, 1, 20, 24, 1)]
BROADCASTS = {
    "2-D against a row and a column": [GRID, [0.5, 10, 2.5], 20, 24, np.array([[1], [7e308]]), 20, 24, 1],
    "strided": [np.arange(100.0, 4000.0, 100.0)[::7], 10, 20, 24, 1, 20, 24, 1],
    "Fortran order": [np.asfortranarray(GRID), np.asfortranarray(GRID.T).T / 100, 20, 24, 1, 20, 24, 1],
    "negative strides": [GRID[::-1, ::-1], 10, 20, 24, 1, 20, 24, 1],
    "integer dtypes": [np.array([2400, 900], dtype=np.int16), np.array([10, 1], dtype=np.uint8),
                       np.array([20, -20], dtype=np.int8), np.array([24, 2**40], dtype=np.int64),
                       np.array([1, 3], dtype=np.uint32), np.array([20, 2**63 + 5], dtype=np.uint64), 24, 1],
    "float32 as typed": [np.array([2400.1, 0.1], dtype=np.float32), np.float32(1.3), 20, 24,
                         np.array([0.1, 1e-8], dtype=np.float32), 20, 24, 1],
    "float16 and long double": [np.array([2400, 0.1], dtype=np.float16), np.longdouble("1.1"), 20, 24, 1, 20, 24, 1],
    "texts and numbers mixed": [[2400, "2400", 2400.0, " 2400 "], ["10", 10, b"10", "1e1"], 20, 24, 1, 20, 24, 1],
    "pandas Series": [pd.Series([2400, 900]), pd.Series(["10", "x"]), 20, 24, 1, 20, 24, 1],
    "numbers that are no texts": [[float("nan"), float("inf"), -0.0, 1e300], 10, 20, 24, 1, 20, 24, 1],
    "views that repeat an element": [np.broadcast_to(np.array([[2400.0], [900.0]]), (2, 10**6))[:, ::250000],
                                     np.broadcast_to("10", (4,)), 20, 24, 1, 20, 24, 1],
    # More rows than the module takes texts for at a time.
    "2-D beyond one block of rows": [np.array([["2400"], ["0"], [" 900"]], dtype=object),
                                     np.linspace(0.5, 80.0, 6000), 20, 24, 1, ["20", "abc"] * 3000, 24, 1],
    "empty": [np.zeros((0,)), 10, 20, 24, 1, 20, 24, 1],
    "empty against a column": [np.zeros((0, 3)), np.ones((2, 1, 3)), 20, 24, 1, 20, 24, 1],
}


@pytest.mark.parametrize("arguments", BROADCASTS.values(), ids=BROADCASTS.keys())
def test_arguments_broadcast_as_numpy_does(arguments):
    result = pellomar.press(*arguments, errors="record")
    expected = reference(arguments)
    assert result.path_loss_db.shape == expected.path_loss_db.shape
    assert isinstance(result.signal_at_site2_dbm, np.ma.MaskedArray)
    assert result.signal_at_site2_dbm.dtype == np.int64 and result.path_loss_db.dtype == np.float64
    same_results(result, expected)


def test_0_d_arrays_give_scalars_as_numbers_do():
    assert pellomar.press(*ZERO_D) == pellomar.press(2400, 10, 20, 24, 1, 20, 24, 1)


NUMBER_KINDS = {
    "a Python float": 2.5,
    "float64": np.float64(2.5),
    "float32": np.float32(2.5),
    "float16 array": np.array([2.5], dtype=np.float16),
    "long double": np.longdouble(2.5),
    "numpy float32 in a list": [np.float32(2.5)],
}


@pytest.mark.parametrize("distance", NUMBER_KINDS.values(), ids=NUMBER_KINDS.keys())
def test_a_number_is_read_as_typed_with_the_separator_in_force(distance):
    comma = pellomar.press(5800, distance, 17, 30, 2, 23, 18, 3, decimal_separator=",")
    typed = pellomar.press(5800, "2,5", 17, 30, 2, 23, 18, 3, decimal_separator=",")
    assert np.ravel(comma.path_loss_db)[0] == typed.path_loss_db
    assert double_bits(typed.path_loss_db) == "0x405CEB59DDF1E67E"


BAD_CALLS = {
    "shapes that do not broadcast": (
        [[1, 2, 3], 10, 20, [1, 2], 1, 20, 24, 1], {}, ValueError, "site1_antenna_gain of shape (2,)"),
    "None": ([2400, 10, 20, 24, None, 20, 24, 1], {}, TypeError, "site1_connectors must hold numbers or texts, not NoneType"),
    "None in a list": ([2400, [10, None], 20, 24, 1, 20, 24, 1], {}, TypeError, "distance_km"),
    "a bool": ([2400, 10, True, 24, 1, 20, 24, 1], {}, TypeError, "site1_tx_power_dbm"),
    "a complex array": ([np.array([1j]), 10, 20, 24, 1, 20, 24, 1], {}, TypeError, "frequency_mhz"),
    "a dict": ([2400, 10, 20, 24, 1, {}, 24, 1], {}, TypeError, "site2_tx_power_dbm"),
    "a date array": ([2400, 10, 20, 24, 1, 20, np.array(["2024-01-01"], dtype="datetime64[D]"), 1], {},
                     TypeError, "site2_antenna_gain"),
    "pandas' NA": ([2400, 10, 20, 24, 1, 20, 24, pd.array([1, None], dtype="Int64")], {}, TypeError, "site2_connectors"),
    "a lone surrogate": (["2400\ud800", 10, 20, 24, 1, 20, 24, 1], {}, ValueError, "frequency_mhz"),
    "a separator of its own": ([2400, 10, 20, 24, 1, 20, 24, 1], {"decimal_separator": ";"}, ValueError,
                               "decimal_separator"),
    "no separator": ([2400, 10, 20, 24, 1, 20, 24, 1], {"decimal_separator": ""}, ValueError, "decimal_separator"),
    "an unknown errors mode": ([2400, 10, 20, 24, 1, 20, 24, 1], {"errors": "ignore"}, ValueError, "errors"),
    "more elements than an array holds": ([np.broadcast_to(1.0, (2**32, 1)), np.broadcast_to(1.0, (1, 2**32)),
                                           20, 24, 1, 20, 24, 1], {}, ValueError, "broadcast to more elements"),
    "seven arguments": ([2400, 10, 20, 24, 1, 20, 24], {}, TypeError, "site2_connectors"),
}


@pytest.mark.parametrize("arguments, options, error, names", BAD_CALLS.values(), ids=BAD_CALLS.keys())
def test_a_bad_call_raises_and_names_the_argument(arguments, options, error, names):
    with pytest.raises(error) as raised:
        pellomar.press(*arguments, **options)
    assert names in str(raised.value)
    assert not isinstance(raised.value, pellomar.PressError)


def test_the_version_is_the_programs(batch_program):
    shown = subprocess.run([batch_program, "--version"], capture_output=True, text=True, check=True).stdout
    assert shown.splitlines()[0].split()[-1] == pellomar.__version__


def test_the_modules_own_example_holds():
    import doctest

    failed, attempted = doctest.testmod(pellomar)
    assert attempted > 0 and failed == 0


def test_a_star_import_leaves_the_builtin_overflow_error_alone():
    names = {}
    exec("from pellomar import *", names)
    assert {"press", "press_frame", "ConvertError", "PressError"} <= names.keys()
    assert "OverflowError" not in names
