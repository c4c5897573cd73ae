import os

import pandas as pd
import pytest
from conftest import demo, program, read_transactions, run_program

import itemset_toolkit as it

DAT = demo("permsig", "demo.dat")
LABELS = demo("permsig", "demo.labels")


def read_labels():
    with open(LABELS) as f:
        return [int(c) for c in f.read() if c in "01"]


@pytest.fixture(scope="module")
def reference(tmp_path_factory):
    """permsig's own report and -o table on the demo data, J = 200."""
    folder = tmp_path_factory.mktemp("reference")
    out = run_program(program("permsig"), "-o", "table.tsv", "200", "0.05", "1", LABELS, DAT,
                      "run.tmp", "3", cwd=folder)
    with open(folder / "table.tsv") as f:
        table = f.read()
    return out, table


def results_block(report):
    lines = report.splitlines()
    k = lines.index("RESULTS")
    return {line.split(": ")[0].strip(): float(line.split(": ")[1]) for line in lines[k + 1:k + 4]}


def test_results_are_the_programs(reference):
    report, table = reference
    r = it.significant_itemsets(DAT, LABELS, 200, 0.05, seed=3)
    block = results_block(report)
    assert r.threshold == block["Corrected significance threshold"]
    assert r.fwer == block["FWER at corrected significance threshold"]
    assert r.min_support == block["Minimum support used across all permutations"]
    minima_line = report.splitlines()[report.splitlines().index(
        "MINIMUM P-VALS (200 PERMUTATIONS)") + 1]
    assert r.minima == [float(v) for v in minima_line.split(",")]
    assert (r.N, r.n, r.minority_label) == (61, 26, 1)
    assert r.figures["significant_itemsets"] == len(r.itemsets) == len(table.splitlines()) - 1
    assert r.figures["number_of_p_values_computed"] > 0
    assert r.settings == dict(permutations=200, alpha=0.05, sigma_lamp=1, seed=3, threads=1,
                              memory_limit=None)
    # The table row by row, its columns by name, the items as a set.
    rows = [line.split("\t") for line in table.splitlines()]
    assert list(r.itemsets.columns) == ["itemset"] + rows[0][1:]
    for got, want in zip(r.itemsets.itertuples(index=False), rows[1:]):
        assert got.itemset == tuple(int(i) for i in want[0].split())
        assert (got.support, got.label1, got.p_value) == (int(want[1]), int(want[2]),
                                                          float(want[4]))


def test_every_form_of_data_and_labels_gives_the_same_run():
    rows = read_transactions(DAT)
    labels = read_labels()
    base = it.significant_itemsets(DAT, LABELS, 100)
    named = [[f"v{i}" for i in row] for row in rows]
    frame = pd.DataFrame({f"v{i}": [i in row for row in rows] for i in range(1, 10)})
    forms = [
        ("list, ints", named, labels),
        ("DataFrame, booleans", frame, [bool(v) for v in labels]),
        ("list, Series", named, pd.Series(labels)),
        ("path, bool Series", DAT, pd.Series(labels).astype(bool)),
    ]
    for name, data, lab in forms:
        r = it.significant_itemsets(data, lab, 100)
        assert (r.threshold, r.minima) == (base.threshold, base.minima), name
        names = (lambda i: i) if isinstance(data, str) else (lambda i: f"v{i}")
        want = [frozenset(map(names, s)) for s in base.itemsets["itemset"]]
        assert [frozenset(s) for s in r.itemsets["itemset"]] == want, name


def test_the_minority_label_follows_the_smaller_class():
    labels = [1 - v for v in read_labels()]  # now 35 of 61 are 1
    r = it.significant_itemsets(DAT, labels, 50)
    assert (r.N, r.n, r.minority_label) == (61, 26, 0)


def test_options_reach_the_program(tmp_path):
    r = it.significant_itemsets(DAT, LABELS, 100, threads=2, picture=tmp_path / "null.svg")
    assert r.picture.startswith("<?xml") or r.picture.lstrip().startswith("<svg")
    assert (tmp_path / "null.svg").read_text() == r.picture
    assert "Minimum p-values drawn in" in r.report
    assert it.significant_itemsets(DAT, LABELS, 100, picture=True).picture == r.picture
    with pytest.raises(it.ToolkitError) as failure:
        it.significant_itemsets(DAT, LABELS, 100, memory_limit=0)
    assert failure.value.status == 1
    assert failure.value.message.startswith("Error in function ")
    assert "the limit set with -m" in failure.value.message


def test_no_table_rows_when_nothing_is_significant():
    # One transaction of each class: nothing can be significant.
    r = it.significant_itemsets([["a"], ["b"]], [0, 1], 10)
    assert len(r.itemsets) == 0
    assert "itemset" in r.itemsets.columns and "p_value" in r.itemsets.columns
