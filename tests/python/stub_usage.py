# SPDX-License-Identifier: GPL-3.0-or-later
"""How a planning script uses the module, for mypy to check against the
stubs (never run)."""

from typing import Any

import numpy as np
import numpy.typing as npt
import pandas as pd

import pellomar

one = pellomar.press(2400, 10, 20, 24, 1, 20, 24, 1)
signal: int | None = one.signal_at_site2_dbm
loss: float = one.path_loss_db
text: str = one.error

many = pellomar.press(np.array([2400.0, 5800.0]), "10", 20, 24, 1, 20, 24, [1, 2], errors="record")
masked: np.ma.MaskedArray[Any, np.dtype[np.int64]] = many.signal_at_site1_dbm
losses: npt.NDArray[np.float64] = many.path_loss_db

try:
    pellomar.press("0", 10, 20, 24, 1, 20, 24, 1, decimal_separator=",")
except pellomar.ZeroDivideError as failure:
    message: str = failure.message
    where: tuple[int, ...] | None = failure.index

frame: pd.DataFrame = pellomar.press_frame(pd.DataFrame(), decimal_separator=".")
version: str = pellomar.__version__
columns: tuple[str, ...] = pellomar.INPUT_COLUMNS
