# SPDX-License-Identifier: GPL-3.0-or-later
import builtins
from typing import Any, NamedTuple, Union, overload

import numpy as np
import numpy.typing as npt
import pandas as pd

__version__: str
INPUT_COLUMNS: tuple[str, ...]
RESULT_COLUMNS: tuple[str, ...]

# What one argument may be: a number, a text, or an array-like of either
# (a 0-d array gives scalars too, but is typed as an array).
_Scalar = Union[int, float, str, bytes, np.integer[Any], np.floating[Any]]
_ArrayLike = Union[npt.NDArray[Any], list[Any], tuple[Any, ...], pd.Series]

class PressError(Exception):
    message: str
    index: tuple[int, ...] | None
    def __init__(self, message: str, index: tuple[int, ...] | None = ...) -> None: ...

class ConvertError(PressError, ValueError): ...
class ZeroDivideError(PressError, ZeroDivisionError): ...
class InvalidOpError(PressError, ArithmeticError): ...
class OverflowError(PressError, builtins.OverflowError): ...

class PressResult(NamedTuple):
    signal_at_site2_dbm: Any
    signal_at_site1_dbm: Any
    path_loss_db: Any
    error: Any

# What press gives for scalars and for arrays; at run time both are PressResult.
class _ScalarPressResult(NamedTuple):
    signal_at_site2_dbm: int | None
    signal_at_site1_dbm: int | None
    path_loss_db: float
    error: str

class _ArrayPressResult(NamedTuple):
    signal_at_site2_dbm: np.ma.MaskedArray[Any, np.dtype[np.int64]]
    signal_at_site1_dbm: np.ma.MaskedArray[Any, np.dtype[np.int64]]
    path_loss_db: npt.NDArray[np.float64]
    error: npt.NDArray[np.object_]

# Scalars give scalars; any array gives arrays. The second overload takes
# scalars too (a call with one array among them), which mypy calls an
# unsafe overlap; the first one matches first.
@overload
def press(  # type: ignore[misc]
    frequency_mhz: _Scalar,
    distance_km: _Scalar,
    site1_tx_power_dbm: _Scalar,
    site1_antenna_gain: _Scalar,
    site1_connectors: _Scalar,
    site2_tx_power_dbm: _Scalar,
    site2_antenna_gain: _Scalar,
    site2_connectors: _Scalar,
    *,
    decimal_separator: str = ...,
    errors: str = ...,
) -> _ScalarPressResult: ...
@overload
def press(
    frequency_mhz: _Scalar | _ArrayLike,
    distance_km: _Scalar | _ArrayLike,
    site1_tx_power_dbm: _Scalar | _ArrayLike,
    site1_antenna_gain: _Scalar | _ArrayLike,
    site1_connectors: _Scalar | _ArrayLike,
    site2_tx_power_dbm: _Scalar | _ArrayLike,
    site2_antenna_gain: _Scalar | _ArrayLike,
    site2_connectors: _Scalar | _ArrayLike,
    *,
    decimal_separator: str = ...,
    errors: str = ...,
) -> _ArrayPressResult: ...
def press_frame(df: pd.DataFrame, *, decimal_separator: str = ...) -> pd.DataFrame: ...
