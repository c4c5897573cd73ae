"""Closed itemsets (fim_closed) and frequent itemsets (setmine)."""

import contextlib
import os

from . import _args
from ._data import write_transactions
from ._programs import find_program
from ._run import run, work_folder


def closed_itemsets(data, min_support=1, max_support="100%", *, transactions=False,
                    bin_dir=None):
    """Every closed itemset of DATA with min_support <= support <= max_support.

    DATA: a list of transactions, a DataFrame or a transactions file's path.
    Supports are whole numbers or percentages of the transactions ('5%').
    Returns a DataFrame with columns itemset (a tuple of item names) and
    support, and with transactions=True also transactions (a tuple of 0-based
    indices, ascending); rows by decreasing support, then itemset size.
    """
    import pandas as pd

    low = _args.support_text("min_support", min_support)
    high = _args.support_text("max_support", max_support)
    if not isinstance(transactions, bool):
        raise TypeError("transactions must be True or False")
    program = find_program("fim_closed", bin_dir)
    with work_folder() as folder:
        data = write_transactions(data, folder)
        out = os.path.join(folder, "closed.txt")
        run([program, "-f", "both", low, high, out, data.path], folder)
        with open(out) as f:
            lines = f.read().splitlines()
    keys, supports, tids = [], [], []
    for line in lines:
        items, _, indices = line.partition("\t")
        key, _, support = items.rpartition("(")
        keys.append(key)
        supports.append(int(support[:-1]))
        if transactions:
            tids.append(tuple(sorted(map(int, indices.split(",")))))
    itemsets = data.itemsets(keys)
    frame = {"itemset": itemsets, "support": supports}
    if transactions:
        frame["transactions"] = tids
    df = pd.DataFrame(frame)
    df["_size"] = [len(s) for s in itemsets]
    df = df.sort_values(["support", "_size"], ascending=[False, True], kind="stable")
    return df.drop(columns="_size").reset_index(drop=True)


def _collection_frame(text, data):
    import pandas as pd

    theta = epsilon = None
    keys, supports = [], []
    for line in text.splitlines():
        if line.endswith(")"):
            key, _, support = line.rpartition("(")
            keys.append(key)
            supports.append(int(support[:-1]))
        elif line.startswith("minimum_frequency: "):
            theta = float(line.split(": ", 1)[1])
        elif line.startswith("eps: "):
            epsilon = float(line.split(": ", 1)[1])
    df = pd.DataFrame({"itemset": data.itemsets(keys), "support": supports})
    size = supports[0] if supports else 0
    df["frequency"] = df["support"] / size if size else 0.0
    df.attrs.update(theta=theta, epsilon=epsilon, size=size)
    return df


def frequent_itemsets(data, theta, *, sample_size=None, epsilon=None, seed=None,
                      output=None, json=False, bin_dir=None):
    """Every itemset of DATA with frequency at least THETA, or of a random
    sample of SAMPLE_SIZE transactions (with EPSILON, and SEED, default 1).

    Without OUTPUT: a DataFrame with columns itemset, support and frequency,
    the size line (the empty itemset) first, itemsets by decreasing support;
    its attrs hold theta, epsilon and size (the number of transactions mined).
    With OUTPUT (a path): the collection, as setmine writes it (in JSON form
    with json=True), goes there and the path is returned. Collection files
    hold numbers only: for named data, item k is the k-th distinct item in
    the order of first appearance, the same in every run on the same data.
    """
    theta_text = _args.fraction_text("theta", theta)
    options = []
    if (sample_size is None) != (epsilon is None):
        raise ValueError("sample_size and epsilon go together")
    if sample_size is not None:
        options += ["-s", str(_args.whole("sample_size", sample_size, 1, 2**32 - 1)),
                    "-e", _args.fraction_text("epsilon", epsilon)]
        if seed is not None:
            options += ["-r", str(_args.whole("seed", seed, 0, 2**64 - 1))]
    elif seed is not None:
        raise ValueError("seed needs sample_size and epsilon")
    if not isinstance(json, bool):
        raise TypeError("json must be True or False")
    if json:
        if output is None:
            raise ValueError("json=True needs output")
        options.append("-j")
    if output is not None:
        if not isinstance(output, (str, os.PathLike)):
            raise TypeError("output must be a path")
        output = os.path.abspath(os.fspath(output))
    program = find_program("setmine", bin_dir)
    if output is not None:
        if isinstance(data, (str, os.PathLike)):
            # A transactions file needs no folder of ours (removing one after
            # a large output can wait for the file system to write it back).
            _mine_to_file(program, options + [theta_text], write_transactions(data, None),
                          output, None)
        else:
            with work_folder() as folder:
                _mine_to_file(program, options + [theta_text],
                              write_transactions(data, folder), output, folder)
        return output
    with work_folder() as folder:
        data = write_transactions(data, folder)
        text = run([program] + options + [theta_text, data.path], folder)
    return _collection_frame(text, data)


def _mine_to_file(program, arguments, data, output, folder):
    # The program writes the file itself; a failed run's is removed.
    if os.path.exists(output) and os.path.samefile(output, data.path):
        raise ValueError("output must not be the transactions file")
    try:
        with open(output, "wb") as f:
            run([program] + arguments + [data.path], folder, stdout=f)
    except BaseException:
        with contextlib.suppress(OSError):
            os.remove(output)
        raise
