"""Transactions and labels as the programs read them, and item names back."""

import gc
import os
from collections.abc import Iterable, Mapping


def _is_path(obj):
    return isinstance(obj, (str, os.PathLike))


def _is_dataframe(obj):
    return type(obj).__name__ == "DataFrame" and hasattr(obj, "columns")


def _is_series(obj):
    return type(obj).__name__ == "Series" and hasattr(obj, "dtype")


class Transactions:
    """A transactions file for the programs and the names of its item codes.

    `names` is None for a file given by path: its items are its own numbers.
    """

    def __init__(self, path, names=None, count=None):
        self.path = path
        self.names = names
        self.count = count

    def itemsets(self, keys):
        """The itemsets of KEYS, texts of item numbers separated by blanks,
        as tuples of item names in the order of the numbers (tuples, not
        frozensets: a table of 10^5 itemsets of 14 items takes 12 MB and
        0.05 s that way, 60 MB and 0.15 s as frozensets)."""
        if self.names is None:
            # Item texts to numbers, each converted once: tables have far
            # fewer distinct items than item occurrences.
            lookup = _Numbers()
        else:
            lookup = {str(code): name for code, name in enumerate(self.names)}
        get = lookup.__getitem__
        # The collector would run many times over the new tuples and find
        # nothing to free: paused while they are made.
        paused = gc.isenabled()
        gc.disable()
        try:
            return [tuple(map(get, key.split())) for key in keys]
        finally:
            if paused:
                gc.enable()


class _Numbers(dict):
    def __missing__(self, text):
        value = self[text] = int(text)
        return value


def _dataframe_rows(df):
    import pandas as pd

    columns = []
    for column in df.columns:
        series = df[column]
        if pd.api.types.is_bool_dtype(series.dtype):
            # One item per boolean column, named by the column; missing is False.
            columns.append((column, True, series.fillna(False).astype(bool).tolist()))
        else:
            columns.append((column, False, series.tolist()))
    for i in range(len(df)):
        row = []
        for column, boolean, values in columns:
            value = values[i]
            if boolean:
                if value:
                    row.append(column)
            elif not pd.isna(value):
                row.append(f"{column}={value}")
        yield row


def _list_rows(data):
    if isinstance(data, (str, bytes)) or not isinstance(data, Iterable) or isinstance(data, Mapping):
        raise TypeError("transactions must be a list of transactions, a pandas DataFrame "
                        "or the path of a transactions file")
    for k, transaction in enumerate(data):
        if isinstance(transaction, (str, bytes)) or not isinstance(transaction, Iterable):
            raise TypeError(f"transaction {k} is not an iterable of item names "
                            f"(got {type(transaction).__name__})")
        row = list(transaction)
        for item in row:
            try:
                hash(item)
            except TypeError:
                raise TypeError(f"transaction {k} holds an unhashable item {item!r}") from None
        yield row


def write_transactions(data, folder):
    """DATA (a path, a DataFrame or a list of transactions) as a Transactions.

    Items are numbered in the order they first appear; a file is used as it
    is."""
    if _is_path(data):
        path = os.path.abspath(os.fspath(data))
        if not os.path.isfile(path):
            raise ValueError(f"no transactions file {path}")
        return Transactions(path)
    rows = _dataframe_rows(data) if _is_dataframe(data) else _list_rows(data)
    codes = {}
    names = []
    lines = []
    for row in rows:
        line = []
        for item in row:
            code = codes.get(item)
            if code is None:
                code = codes[item] = len(names)
                names.append(item)
            line.append(code)
        # An item given twice in a transaction counts once.
        lines.append(" ".join(map(str, sorted(set(line)))))
    if not lines:
        raise ValueError("no transaction given")
    path = os.path.join(folder, "transactions.dat")
    with open(path, "w") as f:
        f.write("\n".join(lines))
        f.write("\n")
    return Transactions(path, names, len(lines))


def write_labels(labels, folder, count=None):
    """LABELS (a path, a Series or a sequence of 0/1 or booleans) as a file."""
    if _is_path(labels):
        path = os.path.abspath(os.fspath(labels))
        if not os.path.isfile(path):
            raise ValueError(f"no labels file {path}")
        return path
    if _is_series(labels):
        labels = labels.tolist()
    if isinstance(labels, (str, bytes)) or not isinstance(labels, Iterable):
        raise TypeError("labels must be a sequence of 0/1 or booleans, a pandas Series "
                        "or the path of a labels file")
    text = []
    for k, label in enumerate(labels):
        if label is True or label is False or (isinstance(label, int) and label in (0, 1)) \
                or (hasattr(label, "item") and label.item() in (0, 1)):
            text.append("1" if label else "0")
        else:
            raise ValueError(f"label {k} is {label!r}, not 0, 1 or a boolean")
    if count is not None and len(text) != count:
        raise ValueError(f"{len(text)} labels for {count} transactions")
    path = os.path.join(folder, "labels.txt")
    with open(path, "w") as f:
        f.write("\n".join(text))
        f.write("\n")
    return path

