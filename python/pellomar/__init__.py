# SPDX-License-Identifier: GPL-3.0-or-later
"""Pellomar's exact link budget from Python.

The same bits as the window and ``pellomar-batch``: every step in the x87
80-bit extended format, one rounding each, with a correctly rounded
logarithm.

    >>> import pellomar
    >>> pellomar.press(2400, 10, 20, 24, 1, 20, 24, 1)
    PressResult(signal_at_site2_dbm=-53, signal_at_site1_dbm=-53, path_loss_db=120.05422483423212, error='')

``press`` takes numbers, texts or arrays of either, which broadcast as numpy
does; ``press_frame`` presses every row of a pandas DataFrame with the batch
program's columns; ``pellomar.dask.press_frame`` does the same on a Dask
DataFrame (Dask is imported only there).
"""

import builtins as _builtins
from typing import Any, NamedTuple

import numpy as _np

from . import _core

__version__: str = _core.__version__

# OverflowError is left out: a star import would hide the builtin one, and
# `except OverflowError` would then miss every other overflow.
__all__ = [
    "press",
    "press_frame",
    "PressResult",
    "PressError",
    "ConvertError",
    "ZeroDivideError",
    "InvalidOpError",
    "INPUT_COLUMNS",
    "RESULT_COLUMNS",
    "__version__",
]

#: The press's eight arguments, which are also the batch program's column names.
INPUT_COLUMNS: tuple = _core.INPUT_COLUMNS
#: The four columns the batch program appends, in its order.
RESULT_COLUMNS: tuple = _core.RESULT_COLUMNS

_SEPARATORS = (".", ",")
_ERRORS = ("raise", "record")


class PressError(Exception):
    """A press that failed: the message the window's error box shows, without
    its final period (``message``), and for arrays the element's index
    (``index``, a tuple as numpy indexes; None for a scalar call)."""

    def __init__(self, message: str, index: "tuple[int, ...] | None" = None) -> None:
        super().__init__(message)
        self.message = message
        self.index = index


class ConvertError(PressError, ValueError):
    """A text that is not a number, or a number too large for the extended format."""


class ZeroDivideError(PressError, ZeroDivisionError):
    """The logarithm of a zero frequency or distance."""


class InvalidOpError(PressError, ArithmeticError):
    """A frequency or distance below zero, or a signal outside the 64-bit integers."""


class OverflowError(PressError, _builtins.OverflowError):
    """A sum beyond the extended range, or a connector loss beyond double."""


_CLASSES = {
    "PressError": PressError,
    "ConvertError": ConvertError,
    "ZeroDivideError": ZeroDivideError,
    "InvalidOpError": InvalidOpError,
    "OverflowError": OverflowError,
}


class PressResult(NamedTuple):
    """What a press gives, scalars for a scalar call, arrays of the broadcast
    shape otherwise.

    signal_at_site2_dbm, signal_at_site1_dbm
        The window's whole dBm (int64), every digit; None, or masked in a
        numpy masked array, where the press did not write it. A failure after
        the first write keeps Site 2's signal, as the window does.
    path_loss_db
        The held path loss (float64); NaN where the press did not store it.
    error
        The error box's text with its final period, as the batch program
        writes it; "" where there is none (always "" under errors="raise").
    """

    signal_at_site2_dbm: Any
    signal_at_site1_dbm: Any
    path_loss_db: Any
    error: Any


def _options(decimal_separator: Any, errors: Any = "raise") -> None:
    if not isinstance(decimal_separator, str) or decimal_separator not in _SEPARATORS:
        raise ValueError(f'decimal_separator must be "." or ",", not {decimal_separator!r}')
    if not isinstance(errors, str) or errors not in _ERRORS:
        raise ValueError(f'errors must be "raise" or "record", not {errors!r}')


def press(
    frequency_mhz: Any,
    distance_km: Any,
    site1_tx_power_dbm: Any,
    site1_antenna_gain: Any,
    site1_connectors: Any,
    site2_tx_power_dbm: Any,
    site2_antenna_gain: Any,
    site2_connectors: Any,
    *,
    decimal_separator: str = ".",
    errors: str = "raise",
) -> PressResult:
    """The window's press, for one link or arrays of links.

    Each argument is a number, a text, or an array-like of either (numpy
    arrays of any numeric dtype and layout, lists, pandas Series); they
    broadcast as numpy does. A text is read as the window's field reads it,
    with ``decimal_separator`` ("." or ","); a number as its shortest
    round-trip text (Python's repr), which is what a user would type.

    errors="raise" raises at the first failing element: ConvertError,
    ZeroDivideError, InvalidOpError or OverflowError, each a PressError with
    the window's message and, for arrays, the element's ``index``.
    errors="record" never raises for an element and fills ``error`` instead.

    Raises TypeError for arguments that are neither numbers nor texts, and
    ValueError for shapes that do not broadcast or a bad option; the message
    names the argument.
    """
    _options(decimal_separator, errors)
    arguments = (
        frequency_mhz,
        distance_km,
        site1_tx_power_dbm,
        site1_antenna_gain,
        site1_connectors,
        site2_tx_power_dbm,
        site2_antenna_gain,
        site2_connectors,
    )
    shape, site2, mask2, site1, mask1, path_loss, error, failure = _core.press(
        arguments, decimal_separator, errors == "record"
    )
    if failure is not None:
        name, message, row = failure
        index = None if shape == () else tuple(int(i) for i in _np.unravel_index(row, shape))
        raise _CLASSES[name](message, index)
    if shape == ():
        return PressResult(
            None if mask2[()] else int(site2[()]),
            None if mask1[()] else int(site1[()]),
            float(path_loss[()]),
            error[()],
        )
    return PressResult(
        _np.ma.MaskedArray(site2, mask=mask2),
        _np.ma.MaskedArray(site1, mask=mask1),
        path_loss,
        error,
    )


def press_frame(df: Any, *, decimal_separator: str = ".") -> Any:
    """Presses every row of a pandas DataFrame, as ``pellomar-batch`` does.

    ``df`` holds the batch program's eight columns (INPUT_COLUMNS), in any
    order, as texts or numbers; other columns pass through. The result is a
    new frame with RESULT_COLUMNS appended in the batch's order, or replaced
    in their places where ``df`` has them: the signals as pandas' nullable
    Int64, path_loss_db float64 (NaN where not stored), error str ("" where
    none). A failing row never raises: its text is in ``error``.

    For a table read with ``pd.read_csv(path, dtype=str, keep_default_na=False)``,
    ``press_frame(df).to_csv(index=False)`` is what ``pellomar-batch path``
    writes, byte for byte, except where the batch's texts and pandas' number
    formats differ: a signal of 10**15 dBm or more in magnitude (the batch
    writes the window's 15 digits, e.g. 9.99999999999993E15, the frame holds
    every digit) and a path loss that is a whole number (pandas writes 120.0,
    the batch 120) or a single digit times 10**-4. A passed-through cell
    with a lone CR is quoted by the batch program but not by Python's csv
    writer (which quotes CR only when its line terminator holds one).
    """
    import pandas as pd

    _options(decimal_separator)
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"press_frame takes a pandas DataFrame, not {type(df).__name__}")
    columns = list(df.columns)
    for name in INPUT_COLUMNS + RESULT_COLUMNS:
        if columns.count(name) > 1:
            raise ValueError(f"press_frame: column {name!r} appears twice")
    missing = [name for name in INPUT_COLUMNS if name not in columns]
    if missing:
        raise ValueError(f"press_frame: no column {missing[0]!r} in the frame")
    site2, site1, path_loss, error = press(
        *(df[name].to_numpy() for name in INPUT_COLUMNS),
        decimal_separator=decimal_separator,
        errors="record",
    )
    results = {
        RESULT_COLUMNS[0]: pd.arrays.IntegerArray(_np.ma.getdata(site2), _np.ma.getmaskarray(site2)),
        RESULT_COLUMNS[1]: pd.arrays.IntegerArray(_np.ma.getdata(site1), _np.ma.getmaskarray(site1)),
        RESULT_COLUMNS[2]: path_loss,
        RESULT_COLUMNS[3]: error,
    }
    out = df.copy()
    for name, values in results.items():
        out[name] = values  # by position: the frame's index need not be unique
    return out
