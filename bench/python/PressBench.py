#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Python module's speed, as ratios measured in one run:

1. rows per second of pellomar.press on one core against pellomar-batch's
   on the same table (the module's columns already parsed: it reads no CSV);
2. 1, 2, 4 and all threads pressing at once against one;
3. a Dask LocalCluster of one worker process per core against one process,
   both reading, pressing and writing the same CSV files, and the
   cluster's start time;
4. the exact press against the same formula in double precision with numpy.

    PressBench.py PELLOMAR_BATCH [--rows N] [--runs N] [--cluster-rows N]

Medians of interleaved runs; times drift between runs on a shared machine,
ratios measured side by side hold better.
"""

import argparse
import os
import random
import statistics
import subprocess
import tempfile
import threading
import time

import numpy as np
import pandas as pd
import pellomar

COLUMNS = ["link"] + list(pellomar.INPUT_COLUMNS)
BANDS = ["900", "2400", "2437", "5800", "5805.5", "6175", "11200", "18000", "23000", "38000"]


def write_table(path, rows, first_state):
    """Links as a planner's table has them, as the batch benchmark makes them."""
    rng = random.Random(first_state)
    with open(path, "w") as out:
        out.write(",".join(COLUMNS) + "\n")
        for n in range(rows):
            d = rng.randrange(5, 8005)
            g1 = rng.randrange(100, 400)
            g2 = rng.randrange(100, 400)
            out.write(f"L{n:07d},{rng.choice(BANDS)},{d // 100}.{d % 100:02d},{rng.randrange(10, 31)},"
                      f"{g1 // 10}.{g1 % 10},{rng.randrange(5)},{rng.randrange(10, 31)},{g2 // 10}.{g2 % 10},"
                      f"{rng.randrange(5)}\n")


def timed(f):
    start = time.perf_counter()
    f()
    return time.perf_counter() - start


def medians(runs, **named):
    """Interleaved runs of each function; the median seconds of each."""
    times = {name: [] for name in named}
    for _ in range(runs):
        for name, f in named.items():
            times[name].append(timed(f))
    return {name: statistics.median(t) for name, t in times.items()}


def columns_of(df):
    return [df[name].to_numpy() for name in pellomar.INPUT_COLUMNS]


def press_texts(columns):
    pellomar.press(*columns, errors="record")


def numpy_double(numbers):
    f, d, p1, g1, c1, p2, g2, c2 = numbers
    loss = 20 * np.log10(f) + 32.45 + 20 * np.log10(d)
    l1, l2 = c1 * 0.25, c2 * 0.25
    np.rint(p1 + g1 - loss + g2 - l1 - l2).astype(np.int64)
    np.rint(p2 + g2 - loss + g1 - l1 - l2).astype(np.int64)


def one_core(batch, table, columns, numbers, runs):
    rows = len(columns[0])
    cpus = os.sched_getaffinity(0)
    os.sched_setaffinity(0, {min(cpus)})  # the batch program inherits it
    try:
        t = medians(
            runs,
            batch=lambda: subprocess.run([batch, table], stdout=subprocess.DEVNULL, check=False),
            texts=lambda: press_texts(columns),
            numbers=lambda: pellomar.press(*numbers, errors="record"),
            numpy=lambda: numpy_double(numbers),
        )
    finally:
        os.sched_setaffinity(0, cpus)
    rate = {name: rows / seconds for name, seconds in t.items()}
    print(f"one core, {rows} rows, medians of {runs}:")
    print(f"  pellomar-batch               {rate['batch']:12.0f} rows/s")
    print(f"  pellomar.press, texts        {rate['texts']:12.0f} rows/s  ratio to the batch {rate['texts'] / rate['batch']:.2f}")
    print(f"  pellomar.press, float64      {rate['numbers']:12.0f} rows/s  ratio to the batch {rate['numbers'] / rate['batch']:.2f}")
    print(f"  numpy, the formula in double {rate['numpy']:12.0f} rows/s  "
          f"{rate['numpy'] / rate['numbers']:.0f} times the exact press")


def threads(columns, runs):
    cpus = len(os.sched_getaffinity(0))
    counts = sorted({1, 2, 4, cpus})
    rows = len(columns[0])

    def together(n):
        start = threading.Barrier(n + 1)

        def run():
            start.wait()
            press_texts(columns)

        workers = [threading.Thread(target=run) for _ in range(n)]
        for w in workers:
            w.start()
        began = time.perf_counter()
        start.wait()
        for w in workers:
            w.join()
        return time.perf_counter() - began

    times = {n: [] for n in counts}
    for _ in range(runs):
        for n in counts:
            times[n].append(together(n))
    one = rows / statistics.median(times[1])
    print(f"threads, {rows} rows each, medians of {runs} ({cpus} cores here):")
    for n in counts:
        rate = n * rows / statistics.median(times[n])
        print(f"  {n:2d} threads {rate:12.0f} rows/s  {rate / one:5.2f} times one thread (goal {0.8 * n:.1f})")


def cluster(folder, rows, runs):
    import dask.dataframe as dd
    import pellomar.dask
    from distributed import Client, LocalCluster

    cpus = len(os.sched_getaffinity(0))
    files = max(cpus, 2) * 2
    per_file = rows // files
    for i in range(files):
        write_table(os.path.join(folder, f"links-{i:03d}.csv"), per_file, first_state=i)
    pattern = os.path.join(folder, "links-*.csv")
    names = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.startswith("links-"))

    def one_process():
        for i, name in enumerate(names):
            df = pd.read_csv(name, dtype=str, keep_default_na=False)
            pellomar.press_frame(df).to_csv(os.path.join(folder, f"one-{i:03d}.csv"), index=False)

    began = time.perf_counter()
    local = LocalCluster(n_workers=cpus, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(local)
    start_time = time.perf_counter() - began

    def on_cluster():
        ddf = dd.read_csv(pattern, dtype=str, keep_default_na=False, blocksize=None)
        pellomar.dask.press_frame(ddf).to_csv(os.path.join(folder, "cluster-*.csv"), index=False)

    try:
        t = medians(runs, one=one_process, cluster=on_cluster)
    finally:
        client.close()
        local.close()
    total = per_file * files
    print(f"Dask, {total} rows in {files} files read, pressed and written, medians of {runs}:")
    print(f"  one process                  {total / t['one']:12.0f} rows/s")
    print(f"  LocalCluster, {cpus:2d} processes  {total / t['cluster']:12.0f} rows/s  "
          f"{t['one'] / t['cluster']:.2f} times one process; started in {start_time:.2f} s")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("batch")
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--thread-rows", type=int, default=200_000)
    parser.add_argument("--cluster-rows", type=int, default=10_000_000)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        table = os.path.join(folder, "links.csv")
        write_table(table, args.rows, first_state=20261217)
        df = pd.read_csv(table, dtype=str, keep_default_na=False)
        columns = columns_of(df)
        numbers = [np.asarray(c, dtype=np.float64) for c in columns]
        one_core(args.batch, table, columns, numbers, args.runs)
        threads([c[: args.thread_rows] for c in columns], args.runs)
        del df, columns, numbers
        if args.cluster_rows:
            cluster(folder, args.cluster_rows, args.runs)


if __name__ == "__main__":
    main()
