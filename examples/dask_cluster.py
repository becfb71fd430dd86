#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Presses tables of links of any size on a Dask cluster.

    PYTHONPATH=build/python examples/dask_cluster.py 'links-*.csv' pressed

starts a LocalCluster with one worker process per core on this machine.
On a real cluster, whose workers can import pellomar, give the scheduler's
address instead:

    examples/dask_cluster.py 'links-*.csv' pressed tcp://scheduler:8786

Each input file is one partition (blocksize=None), because Dask cuts blocks
at any line break, also one inside a quoted cell; files of a few hundred MB
each spread the table over the workers. The output is one CSV file per
partition, pressed-0.csv, pressed-1.csv, ..., each with its header.
"""

import os
import sys

import dask.dataframe as dd
from distributed import Client, LocalCluster

import pellomar.dask


def press(client, pattern, out_folder):
    ddf = dd.read_csv(pattern, dtype=str, keep_default_na=False, blocksize=None)
    pressed = pellomar.dask.press_frame(ddf)
    os.makedirs(out_folder, exist_ok=True)
    pressed.to_csv(os.path.join(out_folder, "pressed-*.csv"), index=False)
    failed = int((pressed["error"] != "").sum().compute())
    print(f"{len(pressed)} links pressed, {failed} failed, into {out_folder}/ on {client}")


def main(pattern, out_folder, scheduler=None):
    if scheduler:
        with Client(scheduler) as client:
            press(client, pattern, out_folder)
        return
    # One worker process per core this process may run on; the cluster is
    # closed after its client, so the workers end quietly.
    cores = len(os.sched_getaffinity(0))
    with LocalCluster(n_workers=cores, threads_per_worker=1, dashboard_address=None) as cluster, Client(
        cluster
    ) as client:
        press(client, pattern, out_folder)


# Worker processes start with the script's own module: the guard keeps them
# from running it again.
if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:])
