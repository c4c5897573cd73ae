"""Significant itemsets (permsig)."""

import json
import os
import re
from dataclasses import dataclass, field

from . import _args
from ._data import write_labels, write_transactions
from ._pictures import collect_picture, picture_argument
from ._programs import MINER_SUBDIR, find_program
from ._run import run, work_folder

TABLE_NAME = "significant.tsv"
SUMMARY_NAME = "summary.json"


@dataclass
class SignificantItemsets:
    """A permsig run: the corrected threshold, its FWER, the J minimum
    p-values (the doubles of the run, from its summary file), the settings,
    the other figures of the report, the summary file as a dict, and
    `itemsets`, the table of the significant itemsets with item names."""

    threshold: float
    fwer: float
    min_support: int
    itemsets: object
    N: int
    n: int
    minority_label: int
    settings: dict
    minima: list = field(repr=False)
    figures: dict = field(repr=False)
    summary: dict = field(repr=False)
    report: str = field(repr=False)
    picture: object = field(default=None, repr=False)


def _key(text):
    return re.sub(r"[^0-9a-z]+", "_", text.strip().lower()).strip("_")


_FIGURE = re.compile(r"\s*([A-Za-z][^:=]*?)\s*[:=]\s*([-+]?(?:[0-9.]+(?:e[-+]?[0-9]+)?|nan|inf))\b")


def read_results(folder, stdout, data):
    """The run's results: from its summary file (-j), its -o table and the
    figures of its report on standard output.

    Returns the fields of SignificantItemsets but settings, report and
    picture. This is the one place that reads what a run wrote.
    """
    import pandas as pd

    with open(os.path.join(folder, SUMMARY_NAME)) as f:
        summary = json.load(f)
    # Every figure of the report by name: they follow the permutations'
    # lines, from the seed's block on (the loading lines before it are
    # progress, not results).
    figures = {}
    for line in stdout[stdout.rfind("RANDOM SEED USED"):].splitlines():
        m = _FIGURE.match(line)
        if m:
            value = m.group(2)
            figures[_key(m.group(1))] = int(value) if value.isdigit() else float(value)
    # Every column by name but the items, which become the itemset column.
    path = os.path.join(folder, TABLE_NAME)
    table = pd.read_csv(path, sep="\t", usecols=lambda column: column != "items")
    with open(path) as f:
        keys = [line.split("\t", 1)[0] for line in f.read().splitlines()[1:]]
    table.insert(0, "itemset", data.itemsets(keys))
    results, counts = summary["results"], summary["data"]
    return dict(threshold=results["corrected_threshold"], fwer=results["fwer_at_threshold"],
                min_support=results["minimum_support_used"],
                minima=results["minimum_p_values"], itemsets=table, N=counts["N"],
                n=counts["n"], minority_label=counts["positive_label"], figures=figures,
                summary=summary)


def significant_itemsets(data, labels, permutations=1000, alpha=0.05, *, sigma_lamp=1,
                         seed=0, threads=1, quiet=False, memory_limit=None, picture=None,
                         bin_dir=None):
    """The itemsets of DATA significantly associated with LABELS, by
    Westfall-Young permutation testing at family-wise error rate ALPHA over
    PERMUTATIONS permutations of the labels.

    DATA: a list of transactions, a DataFrame or a transactions file's path;
    LABELS: a sequence of 0/1 or booleans, a Series or a labels file's path,
    one per transaction. threads: search threads (0: every core); quiet:
    leave out the per-permutation lines (-q); memory_limit: bytes the stored
    transaction lists may take (-m); picture: True for the SVG of the minimum
    p-values' distribution in .picture, or a path to write it to as well.
    """
    settings = dict(permutations=_args.whole("permutations", permutations, 1, 2**31 - 1),
                    alpha=float(_args.fraction_text("alpha", alpha)),
                    sigma_lamp=_args.whole("sigma_lamp", sigma_lamp),
                    seed=_args.whole("seed", seed, -2**31, 2**31 - 1),
                    threads=_args.whole("threads", threads, 0),
                    memory_limit=None if memory_limit is None
                    else _args.whole("memory_limit", memory_limit, 0, 2**64 - 1))
    alpha_text = _args.fraction_text("alpha", alpha)
    if not isinstance(quiet, bool):
        raise TypeError("quiet must be True or False")
    target = _args.picture_target(picture)
    program = find_program("permsig", bin_dir)
    miner = find_program("fim_closed", bin_dir)
    with work_folder() as folder:
        data = write_transactions(data, folder)
        labels_path = write_labels(labels, folder, data.count)
        # permsig takes ../permsig_brindle_cache/fim_closed from its working
        # folder first: run it one level down, with that name linked to the
        # miner found here, all inside the private folder.
        os.mkdir(os.path.join(folder, MINER_SUBDIR))
        os.symlink(miner, os.path.join(folder, MINER_SUBDIR, "fim_closed"))
        cwd = os.path.join(folder, "run")
        os.mkdir(cwd)
        argv = [program, "-o", os.path.join(folder, TABLE_NAME),
                "-j", os.path.join(folder, SUMMARY_NAME)]
        if settings["threads"] != 1:
            argv += ["-t", str(settings["threads"])]
        argv += picture_argument(folder, target)
        if settings["memory_limit"] is not None:
            argv += ["-m", str(settings["memory_limit"])]
        if quiet:
            argv.append("-q")
        argv += [str(settings["permutations"]), alpha_text, str(settings["sigma_lamp"]),
                 labels_path, data.path, os.path.join(folder, "miner.tmp"),
                 str(settings["seed"])]
        stdout = run(argv, cwd)
        results = read_results(folder, stdout, data)
        return SignificantItemsets(settings=settings, report=stdout,
                                   picture=collect_picture(folder, target), **results)
