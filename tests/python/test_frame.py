# SPDX-License-Identifier: GPL-3.0-or-later
"""press_frame: columns, dtypes and bad frames, and the cells where pandas'
CSV and the batch program's texts differ."""

import io
import os
import subprocess

import numpy as np
import pandas as pd
import pellomar
import press_table
import pytest

DEFAULTS = dict(zip(pellomar.INPUT_COLUMNS, ["2400", "10", "20", "24", "1", "20", "24", "1"]))


def frame(rows, **extra):
    df = pd.DataFrame([{**DEFAULTS, **row} for row in rows])
    for name, values in extra.items():
        df[name] = values
    return df


def test_results_are_appended_in_the_batchs_order_with_nullable_dtypes():
    df = frame([{}, {"frequency_mhz": "0"}, {"site2_tx_power_dbm": "abc"}], link=["a", "b", "c"])
    df.index = [10, 20, 30]
    out = pellomar.press_frame(df)
    assert list(out.columns) == list(df.columns) + list(pellomar.RESULT_COLUMNS)
    assert [str(out[c].dtype) for c in pellomar.RESULT_COLUMNS] == ["Int64", "Int64", "float64", "object"]
    assert list(out.index) == [10, 20, 30]
    pd.testing.assert_frame_equal(out[df.columns], df)  # passed through untouched
    assert out["signal_at_site2_dbm"].tolist() == [-53, pd.NA, -53]
    assert out["signal_at_site1_dbm"].tolist() == [-53, pd.NA, pd.NA]
    assert out["error"].tolist() == ["", "Floating point division by zero.", "'abc' is not a valid floating point value."]
    assert np.isnan(out["path_loss_db"].iloc[1]) and out["path_loss_db"].iloc[2] == 120.05422483423212
    assert "error" not in df.columns  # a new frame


def test_rows_are_pressed_in_place_whatever_their_index():
    df = frame([{"frequency_mhz": "0"}, {}, {"distance_km": "-1"}])
    df.index = ["x", "x", "y"]
    out = pellomar.press_frame(df)
    assert list(out.index) == ["x", "x", "y"]
    assert out["error"].tolist() == ["Floating point division by zero.", "", "Invalid floating point operation."]


def test_result_columns_already_there_are_replaced_in_their_places():
    df = frame([{}], error=["old"], note=["kept"], signal_at_site1_dbm=["9"])
    out = pellomar.press_frame(df)
    assert list(out.columns) == list(df.columns) + ["signal_at_site2_dbm", "path_loss_db"]
    assert out["error"].tolist() == [""] and out["signal_at_site1_dbm"].tolist() == [-53]


def test_columns_in_any_order_and_numbers_in_them():
    df = frame([{}, {"distance_km": "2,5"}])[list(reversed(pellomar.INPUT_COLUMNS))]
    df["site1_connectors"] = [1, 2]
    df["frequency_mhz"] = [2400.0, 5800.0]
    out = pellomar.press_frame(df, decimal_separator=",")
    assert out["path_loss_db"].tolist() == [120.05422483423212, pellomar.press(5800, "2,5", 20, 24, 2, 20, 24, 1, decimal_separator=",").path_loss_db]


def test_an_empty_frame_gives_an_empty_frame_with_the_result_dtypes():
    out = pellomar.press_frame(pd.DataFrame({c: pd.Series([], dtype=object) for c in pellomar.INPUT_COLUMNS}))
    assert len(out) == 0
    assert [str(out[c].dtype) for c in pellomar.RESULT_COLUMNS] == ["Int64", "Int64", "float64", "object"]


BAD_FRAMES = {
    "not a frame": (lambda: {"frequency_mhz": ["1"]}, {}, TypeError, "DataFrame"),
    "a column missing": (lambda: frame([{}]).drop(columns="site2_antenna_gain"), {}, ValueError, "'site2_antenna_gain'"),
    "a column twice": (lambda: pd.concat([frame([{}]), frame([{}])[["distance_km"]]], axis=1), {}, ValueError,
                       "'distance_km' appears twice"),
    "a result column twice": (lambda: frame([{}]).assign(a=1, b=2).set_axis(
        list(pellomar.INPUT_COLUMNS) + ["error", "error"], axis=1), {}, ValueError, "'error' appears twice"),
    "a bad separator": (lambda: frame([{}]), {"decimal_separator": "'"}, ValueError, "decimal_separator"),
    "a cell neither number nor text": (lambda: frame([{}, {"distance_km": None}]), {}, TypeError, "distance_km"),
}


@pytest.mark.parametrize("make, options, error, names", BAD_FRAMES.values(), ids=BAD_FRAMES.keys())
def test_a_bad_frame_raises_and_names_what_is_wrong(make, options, error, names):
    with pytest.raises(error) as raised:
        pellomar.press_frame(make(), **options)
    assert names in str(raised.value)


# Where pandas' CSV of the frame and the program's output differ, by cell:
# the fields of the link, the column, the frame's CSV cell and the batch's.
DIFFERENCES = {
    # The window's 15 digits against every digit.
    "a signal of 10**15 or more": ({"site1_tx_power_dbm": "1E16"}, "signal_at_site2_dbm",
                                   "9999999999999927", "9.99999999999993E15"),
    # Found by solving for the distance: the path loss is exactly 120.
    "a whole path loss": ({"frequency_mhz": "1", "distance_km": "23850.637954651054773"}, "path_loss_db",
                          "120.0", "120"),
}


@pytest.mark.parametrize("fields, column, ours, theirs", DIFFERENCES.values(), ids=DIFFERENCES.keys())
def test_where_the_frames_csv_and_the_batchs_differ_they_hold_the_same_number(
        tmp_path, batch_program, fields, column, ours, theirs):
    table = tmp_path / "link.csv"
    frame([fields]).to_csv(table, index=False)
    batch = pd.read_csv(io.BytesIO(subprocess.run([batch_program, str(table)], capture_output=True,
                                                  env=dict(os.environ, LC_ALL="C.UTF-8")).stdout),
                        dtype=str, keep_default_na=False)
    out = pellomar.press_frame(pd.read_csv(table, dtype=str, keep_default_na=False))
    assert pd.read_csv(io.StringIO(out.to_csv(index=False)), dtype=str)[column][0] == ours
    assert batch[column][0] == theirs
    value = out[column][0]
    if column == "path_loss_db":
        assert float(theirs) == value
    else:
        assert press_table.number_to_text(int(value), ".") == theirs
