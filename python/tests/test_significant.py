import json
import random

import pandas as pd
import pytest
from conftest import demo, program, read_transactions, run_program

import itemset_toolkit as it

DAT = demo("permsig", "demo.dat")
LABELS = demo("permsig", "demo.labels")


def read_labels():
    with open(LABELS) as f:
        return [int(c) for c in f.read() if c in "01"]


def generated(folder):
    """120 random transactions over the items 0..11 and labels that go with
    item 3 more often than not: a few itemsets come out significant."""
    rng = random.Random(11)
    rows = [[i for i in range(12) if rng.random() < 0.35] for _ in range(120)]
    labels = [int((3 in row) == (rng.random() < 0.85)) for row in rows]
    (folder / "gen.dat").write_text("".join(" ".join(map(str, r)) + "\n" for r in rows))
    (folder / "gen.labels").write_text("".join(f"{v}\n" for v in labels))
    return str(folder / "gen.dat"), str(folder / "gen.labels"), (120, min(sum(labels), 120 - sum(labels)))


@pytest.fixture(scope="module", params=["demo", "generated"])
def reference(request, tmp_path_factory):
    """permsig's own report and -o table, J = 200, seed 3, on the demo data
    and on generated data; the files and (N, n)."""
    folder = tmp_path_factory.mktemp("reference")
    dat, labels, sizes = (DAT, LABELS, (61, 26)) if request.param == "demo" else generated(folder)
    out = run_program(program("permsig"), "-o", "table.tsv", "200", "0.05", "1", labels, dat,
                      "run.tmp", "3", cwd=folder)
    with open(folder / "table.tsv") as f:
        table = f.read()
    return out, table, dat, labels, sizes


def results_text(report):
    lines = report.splitlines()
    k = lines.index("RESULTS")
    return {line.split(": ")[0].strip(): line.split(": ")[1] for line in lines[k + 1:k + 4]}


def test_results_are_the_programs(reference):
    report, table, dat, labels, sizes = reference
    r = it.significant_itemsets(dat, labels, 200, 0.05, seed=3)
    # The summary's doubles print as the report's text.
    block = results_text(report)
    assert f"{r.threshold:e}" == block["Corrected significance threshold"]
    assert f"{r.fwer:e}" == block["FWER at corrected significance threshold"]
    assert r.min_support == int(block["Minimum support used across all permutations"])
    minima_line = report.splitlines()[report.splitlines().index(
        "MINIMUM P-VALS (200 PERMUTATIONS)") + 1]
    assert [f"{v:e}" for v in r.minima] == minima_line.split(",")
    assert r.summary["results"]["minimum_p_values"] == r.minima
    assert (r.N, r.n) == sizes
    assert r.figures["significant_itemsets"] == len(r.itemsets) == len(table.splitlines()) - 1
    assert len(r.itemsets) > 0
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
    run_program(program("permsig"), "-o", "t.tsv", "-p", "want.svg", "100", "0.05", "1", LABELS,
                DAT, "run.tmp", "0", cwd=tmp_path)
    assert r.picture == (tmp_path / "want.svg").read_text()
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


def test_columns_the_table_gains_appear_by_name(tmp_path):
    """The table is read by its header: a column added after the five known
    ones comes through, and the report's figures are read by their names."""
    from itemset_toolkit._data import Transactions
    from itemset_toolkit._significant import SUMMARY_NAME, TABLE_NAME, read_results

    (tmp_path / TABLE_NAME).write_text(
        "items\tsupport\tlabel1\texpected_label1\tp_value\tlog10_p_value\tenriched_label\n"
        "1 5\t14\t13\t5.96721\t1.659853e-05\t-4.78\t1\n"
        "\t61\t26\t26\t1.000000e+00\t0\t0\n")
    (tmp_path / SUMMARY_NAME).write_text(json.dumps({
        "data": {"N": 3, "n": 1, "positive_label": 0},
        "results": {"corrected_threshold": 2.5e-3, "fwer_at_threshold": 0.04,
                    "minimum_support_used": 4, "minimum_p_values": [1e-3, 2e-2]}}))
    report = ("Permutation=0 \t Minimum P-value=1e-02\nRANDOM SEED USED FOR KEY GENERATION\n"
              "\t Seed = 7\nRESULTS\n\t Corrected significance threshold: 2.5e-03\n"
              "\t FWER at corrected significance threshold: 4.0e-02\n"
              "\t Minimum support used across all permutations: 4\n"
              "MINIMUM P-VALS (2 PERMUTATIONS)\n1.0e-03,2.0e-02\n"
              "Peak memory consumption: 3472 (KB in Linux, B in Mac OS X).\n")
    r = read_results(str(tmp_path), report, Transactions("x", ["a", "b", "c", "d", "e", "f"]))
    assert list(r["itemsets"].columns) == ["itemset", "support", "label1", "expected_label1",
                                           "p_value", "log10_p_value", "enriched_label"]
    assert r["itemsets"]["itemset"].tolist() == [("b", "f"), ()]
    assert r["itemsets"]["enriched_label"].tolist() == [1, 0]
    assert (r["threshold"], r["fwer"], r["min_support"], r["minima"]) == (2.5e-3, 0.04, 4,
                                                                          [1e-3, 2e-2])
    assert r["figures"]["seed"] == 7 and r["figures"]["peak_memory_consumption"] == 3472
    assert (r["N"], r["n"], r["minority_label"]) == (3, 1, 0)
