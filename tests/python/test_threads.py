# SPDX-License-Identifier: GPL-3.0-or-later
"""Presses on several threads at once, each with its own separator, give
what the same presses give one after another; a press lets other threads
run."""

import sys
import threading
import time

import numpy as np
import pellomar
from conftest import same_results

ROWS = 30000


def table(first_state, separator):
    """Texts of links with the given separator, a failure in every 97th."""
    rng = np.random.default_rng(first_state)
    columns = [
        rng.uniform(1.0, 100000.0, ROWS),
        rng.uniform(0.01, 1000.0, ROWS),
        rng.uniform(-30.0, 60.0, ROWS),
        rng.uniform(0.0, 40.0, ROWS),
        rng.integers(0, 8, ROWS),
        rng.uniform(-30.0, 60.0, ROWS),
        rng.uniform(0.0, 40.0, ROWS),
        rng.integers(0, 8, ROWS),
    ]
    texts = [np.array([repr(x).replace(".", separator) for x in c.tolist()], dtype=object) for c in columns]
    texts[1][::97] = "0"
    return texts


def test_threads_with_their_own_separators_give_the_results_of_one_thread():
    tables = [(table(first_state, sep), sep) for first_state, sep in ((1, "."), (2, ","), (3, "."), (4, ","))]
    alone = [pellomar.press(*t, decimal_separator=sep, errors="record") for t, sep in tables]
    together = [None] * len(tables)
    start = threading.Barrier(len(tables))

    def run(i):
        texts, sep = tables[i]
        start.wait()
        together[i] = pellomar.press(*texts, decimal_separator=sep, errors="record")

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(tables))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for a, b in zip(alone, together):
        assert np.count_nonzero(a.error != "") == len(range(0, ROWS, 97))
        same_results(a, b)


def test_a_thread_pressing_with_a_comma_leaves_the_others_period():
    # Numbers, so each thread's texts are made with its separator inside
    # the module; a separator that leaked would fail every other row.
    numbers = [np.full(ROWS, v) for v in (5800.0, 2.5, 17.0, 30.0, 2, 23.0, 18.0, 3)]
    results = {}

    def run(sep):
        results[sep] = pellomar.press(*numbers, decimal_separator=sep, errors="record")

    threads = [threading.Thread(target=run, args=(sep,)) for sep in (".", ",")]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results.values():
        assert not any(r.error)
        assert (r.path_loss_db == 115.6773600446995).all()
    same_results(results["."], results[","])


def test_a_press_lets_other_threads_run_while_it_works():
    # With a switch interval that never ends, another thread gets the GIL
    # only where its holder gives it up: during the press, or in the other
    # thread's own sleep(0). (A call that keeps the GIL, sum(range(10**7)),
    # lets it count nothing here.)
    numbers = [np.full(ROWS * 4, v) for v in (5800.0, 2.5, 17.0, 30.0, 2, 23.0, 18.0, 3)]
    counter = [0]
    running = threading.Event()
    done = threading.Event()

    def count():
        running.set()
        while not done.is_set():
            counter[0] += 1
            time.sleep(0)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    other = threading.Thread(target=count)
    try:
        other.start()
        running.wait()
        before = counter[0]
        pellomar.press(*numbers)
        during = counter[0] - before
    finally:
        done.set()
        other.join()
        sys.setswitchinterval(interval)
    assert during > 0
