import os

import pandas as pd
import pytest
from conftest import demo, program, read_transactions, run_program

import itemset_toolkit as it


def closed_reference(path, low, high):
    """fim_closed's own -f items output as {itemset: support}."""
    out = run_program(program("fim_closed"), "-f", "items", str(low), str(high), "-", path)
    result = {}
    for line in out.splitlines():
        key, _, support = line.rpartition("(")
        result[tuple(int(i) for i in key.split())] = int(support[:-1])
    return result


@pytest.mark.parametrize("low,high", [(0, 4), (2, 2), ("50%", "100%")])
def test_closed_itemsets_match_the_miner_on_the_demo(low, high):
    path = demo("fim_closed", "tiny.dat")
    df = it.closed_itemsets(path, low, high, transactions=True)
    assert dict(zip(df["itemset"], df["support"])) == closed_reference(path, low, high)
    assert list(df["support"]) == sorted(df["support"], reverse=True)
    # Each itemset's transactions are exactly those that hold it.
    rows = read_transactions(path)
    for itemset, tids in zip(df["itemset"], df["transactions"]):
        assert tids == tuple(k for k, row in enumerate(rows) if set(itemset) <= set(row))


def test_closed_and_frequent_itemsets_of_generated_data(random_file):
    df = it.closed_itemsets(random_file, 3)
    assert dict(zip(df["itemset"], df["support"])) == closed_reference(random_file, 3, 60)
    assert "transactions" not in df.columns
    df = it.frequent_itemsets(random_file, 0.1, sample_size=50, epsilon=0.05, seed=2)
    want = setmine_frame("-s", "50", "-e", "0.05", "-r", "2", "0.1", random_file)
    assert list(zip(df["itemset"], df["support"])) == want and len(want) > 20


def by_set(df):
    """{itemset as a frozenset: support}: the items' order is not compared."""
    return {frozenset(s): v for s, v in zip(df["itemset"], df["support"])}


def named_forms(rows):
    """The same transactions as a list of names, a DataFrame of booleans and
    a DataFrame of values: each form's names for item i, and the data."""
    items = sorted({i for row in rows for i in row})
    names = {i: ("item", i) for i in items}  # tuples: any hashable comes back
    as_list = [[names[i] for i in row] for row in rows]
    booleans = pd.DataFrame({f"has {i}": [i in row for row in rows] for i in items})
    values = pd.DataFrame({f"c{i}": ["yes" if i in row else None for row in rows]
                           for i in items})
    return [
        ("list", as_list, names),
        ("booleans", booleans, {i: f"has {i}" for i in items}),
        ("values", values, {i: f"c{i}=yes" for i in items}),
        ("path", None, {i: i for i in items}),
    ]


def test_every_input_form_gives_the_same_itemsets_with_its_names(random_file):
    rows = read_transactions(random_file)
    expected = closed_reference(random_file, 2, 60)
    for form, data, names in named_forms(rows):
        got = it.closed_itemsets(random_file if data is None else data, 2)
        renamed = {frozenset(names[i] for i in s): v for s, v in expected.items()}
        assert by_set(got) == renamed, form
        frequent = it.frequent_itemsets(random_file if data is None else data, 0.2)
        assert all(isinstance(s, tuple) for s in frequent["itemset"]), form
        assert set().union(*frequent["itemset"]) <= set(names.values()), form


def test_dataframe_value_columns_and_missing_values():
    df = pd.DataFrame({"colour": ["red", "red", None, "blue"],
                       "big": [True, False, True, True],
                       "n": [1, 2, 1, 1]})
    got = it.closed_itemsets(df, 1)
    # A boolean column is one item, any other column one item per value; a
    # missing value is no item.
    assert by_set(got) == {
        frozenset(): 4,
        frozenset({"big", "n=1"}): 3,
        frozenset({"colour=red"}): 2,
        frozenset({"colour=red", "n=2"}): 1,
        frozenset({"colour=red", "big", "n=1"}): 1,
        frozenset({"colour=blue", "big", "n=1"}): 1,
    }


def setmine_frame(*argv):
    out = run_program(program("setmine"), *argv)
    lines = [line for line in out.splitlines() if line.endswith(")")]
    return [(tuple(int(i) for i in line.rpartition("(")[0].split()),
             int(line.rpartition("(")[2][:-1])) for line in lines]


@pytest.mark.parametrize("options,kwargs", [
    ([], {}),
    (["-s", "150", "-e", "0.1", "-r", "7"], dict(sample_size=150, epsilon=0.1, seed=7)),
])
def test_frequent_itemsets_match_setmine(options, kwargs):
    path = demo("setmine", "demo.dat")
    df = it.frequent_itemsets(path, 0.3, **kwargs)
    assert list(zip(df["itemset"], df["support"])) == setmine_frame(*options, "0.3", path)
    assert df.attrs["size"] == df["support"][0] == (150 if kwargs else 200)
    assert df.attrs["theta"] == 0.3 and df.attrs["epsilon"] == kwargs.get("epsilon")
    assert df["frequency"][0] == 1.0


@pytest.mark.parametrize("json_form", [False, True])
def test_frequent_itemsets_to_a_file_is_the_programs_collection(tmp_path, json_form):
    path = demo("setmine", "demo.dat")
    out = tmp_path / "exact.txt"
    assert it.frequent_itemsets(path, 0.15, output=out, json=json_form) == str(out)
    argv = (["-j"] if json_form else []) + ["0.15", path]
    assert out.read_text() == run_program(program("setmine"), *argv)


def test_named_collections_audit_like_numbered_ones(tmp_path):
    """A sample and the exact collection of named data, written to files,
    compare as those of the numbered file do."""
    path = demo("setmine", "demo.dat")
    named = [[f"i{i}" for i in row] for row in read_transactions(path)]
    for name, data in [("named", named), ("numbered", path)]:
        it.frequent_itemsets(data, 0.15, output=tmp_path / f"{name}_exact.txt")
        it.frequent_itemsets(data, 0.3, sample_size=150, epsilon=0.1, seed=7,
                             output=tmp_path / f"{name}_sample.txt")
    reports = [it.audit(tmp_path / f"{n}_exact.txt", tmp_path / f"{n}_sample.txt")
               for n in ("named", "numbered")]
    for key in ("orig", "tp", "fn", "fp", "possfp", "nafp", "err_avg", "err_max"):
        assert reports[0][key] == reports[1][key], key
    assert reports[0]["tp"] == 10 and reports[0]["fn"] == 0


def test_the_output_is_never_the_transactions_file(tmp_path):
    data = tmp_path / "t.dat"
    data.write_text("1 2\n2\n")
    os.symlink(data, tmp_path / "link")
    for output in (data, tmp_path / "link"):
        with pytest.raises(ValueError, match="transactions file"):
            it.frequent_itemsets(str(data), 0.5, output=output)
        assert data.read_text() == "1 2\n2\n"
