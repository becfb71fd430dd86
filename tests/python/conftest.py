# SPDX-License-Identifier: GPL-3.0-or-later
"""Helpers the module's tests share."""

import os
import struct

import numpy as np
import pellomar
import pytest

# The four messages of the arithmetic and conversion failures, as the error
# box shows them, and the class each raises.
CONVERT_TAIL = " is not a valid floating point value."
CLASS_OF_MESSAGE = {
    "Floating point division by zero.": pellomar.ZeroDivideError,
    "Invalid floating point operation.": pellomar.InvalidOpError,
    "Floating point overflow.": pellomar.OverflowError,
}


def failure_class(error_text):
    """The exception class of an error box's text."""
    if error_text.endswith(CONVERT_TAIL):
        return pellomar.ConvertError
    return CLASS_OF_MESSAGE[error_text]


def double_bits(x):
    """The 64 bits of a double, as the engine's tests write them."""
    return "0x%016X" % struct.unpack("<Q", struct.pack("<d", x))[0]


def same_results(a, b):
    """Two PressResults equal element by element: the signals and their
    masks, the path losses' bits (NaN included), the error texts."""
    for name in ("signal_at_site2_dbm", "signal_at_site1_dbm"):
        x, y = getattr(a, name), getattr(b, name)
        np.testing.assert_array_equal(np.ma.getmaskarray(x), np.ma.getmaskarray(y), err_msg=name)
        np.testing.assert_array_equal(np.ma.filled(x, 0), np.ma.filled(y, 0), err_msg=name)
    np.testing.assert_array_equal(
        np.asarray(a.path_loss_db).view(np.uint64), np.asarray(b.path_loss_db).view(np.uint64), err_msg="path_loss_db"
    )
    np.testing.assert_array_equal(np.asarray(a.error), np.asarray(b.error), err_msg="error")


@pytest.fixture(scope="session")
def batch_program():
    """The batch program of this build, which the frame is checked against."""
    return os.environ["PELLOMAR_BATCH"]
