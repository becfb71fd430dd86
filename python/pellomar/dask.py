# SPDX-License-Identifier: GPL-3.0-or-later
"""``press_frame`` over a Dask DataFrame, on Dask's own schedulers.

    import dask.dataframe as dd
    import pellomar.dask
    ddf = dd.read_csv("links-*.csv", dtype=str, keep_default_na=False)
    pellomar.dask.press_frame(ddf).to_csv("pressed-*.csv", index=False)

Each partition is pressed by ``pellomar.press_frame`` in a task of its own,
so a ``distributed.Client`` spreads the table over its workers; the press
releases the GIL, so threaded workers press at once too.
"""

from typing import Any

import dask.dataframe as _dd
from dask.dataframe.utils import make_meta as _make_meta

import pellomar as _pellomar

__all__ = ["press_frame"]


def press_frame(ddf: Any, *, decimal_separator: str = ".") -> Any:
    """``pellomar.press_frame`` on every partition of a Dask DataFrame.

    Lazy, as Dask is: the result's columns and dtypes (its ``meta``) are
    those ``pellomar.press_frame`` gives the empty frame of ``ddf``'s, so a
    missing column or a bad separator is reported here, before anything is
    computed.
    """
    if not isinstance(ddf, _dd.DataFrame):
        raise TypeError(f"pellomar.dask.press_frame takes a dask DataFrame, not {type(ddf).__name__}")
    meta = _pellomar.press_frame(_make_meta(ddf), decimal_separator=decimal_separator)
    return ddf.map_partitions(_pellomar.press_frame, decimal_separator=decimal_separator, meta=meta)
