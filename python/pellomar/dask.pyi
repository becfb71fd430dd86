# SPDX-License-Identifier: GPL-3.0-or-later
from typing import Any

def press_frame(ddf: Any, *, decimal_separator: str = ...) -> Any: ...
