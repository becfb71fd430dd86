# SPDX-License-Identifier: GPL-3.0-or-later
"""pellomar.dask.press_frame on Dask's schedulers gives the local frame."""

import glob
import subprocess
import sys

import dask.dataframe as dd
import pandas as pd
import pellomar
import pellomar.dask
import pytest
from links_table import generate

ROWS_PER_FILE = 2_000
FILES = 3


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    """Three CSV files of links, as a Dask glob reads them."""
    folder = tmp_path_factory.mktemp("links")
    for i in range(FILES):
        generate(folder / f"links-{i}.csv", ROWS_PER_FILE, first_state=i)
    return str(folder / "links-*.csv")


def read(pattern):
    # A partition per file: Dask cuts blocks at any line break, also one
    # inside a quoted cell, which these tables have.
    return dd.read_csv(pattern, dtype=str, keep_default_na=False, blocksize=None)


def local_frame(pattern):
    files = sorted(glob.glob(pattern))
    df = pd.concat([pd.read_csv(f, dtype=str, keep_default_na=False) for f in files], ignore_index=True)
    return pellomar.press_frame(df)


def test_import_pellomar_needs_no_dask():
    probe = "import sys, pellomar; pellomar.press(1, 1, 1, 1, 1, 1, 1, 1); print('dask' in sys.modules)"
    assert subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True, check=True).stdout == "False\n"


def test_the_meta_is_the_frames_and_a_missing_column_is_reported_at_once(tables):
    ddf = read(tables)
    pressed = pellomar.dask.press_frame(ddf)
    assert list(pressed.columns) == list(ddf.columns) + list(pellomar.RESULT_COLUMNS)
    assert [str(pressed[c].dtype) for c in pellomar.RESULT_COLUMNS] == ["Int64", "Int64", "float64", "object"]
    with pytest.raises(ValueError, match="'distance_km'"):
        pellomar.dask.press_frame(ddf.drop(columns="distance_km"))
    with pytest.raises(TypeError, match="dask DataFrame"):
        pellomar.dask.press_frame(pd.DataFrame())


@pytest.mark.parametrize("scheduler", ["threads", "sync"])
def test_a_local_scheduler_gives_the_local_frame(tables, scheduler):
    ddf = read(tables)
    assert ddf.npartitions == FILES
    computed = pellomar.dask.press_frame(ddf).compute(scheduler=scheduler).reset_index(drop=True)
    pd.testing.assert_frame_equal(computed, local_frame(tables))


def test_a_cluster_of_two_worker_processes_gives_the_local_frame(tables, tmp_path):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster):
        pressed = pellomar.dask.press_frame(read(tables))
        computed = pressed.compute().reset_index(drop=True)
        out = tmp_path / "pressed.csv"
        pressed.to_csv(str(out), index=False, single_file=True)
    expected = local_frame(tables)
    pd.testing.assert_frame_equal(computed, expected)
    assert out.read_bytes() == expected.to_csv(index=False).encode("utf-8")
