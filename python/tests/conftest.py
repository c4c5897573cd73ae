import os
import random
import subprocess
import tempfile

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
DEMO = os.path.abspath(os.environ.get("TOOLKIT_DEMO") or os.path.join(HERE, os.pardir, os.pardir, "demo"))
BIN = os.environ.get("ITEMSET_TOOLKIT_BIN") or os.path.join(HERE, os.pardir, os.pardir, "build")
os.environ.setdefault("ITEMSET_TOOLKIT_BIN", BIN)


def demo(*parts):
    return os.path.join(DEMO, *parts)


def program(name):
    from itemset_toolkit import find_program

    return find_program(name, BIN)


def run_program(*argv, cwd=None):
    """A program's standard output, run directly (the reference)."""
    return subprocess.run(argv, check=True, capture_output=True, text=True, cwd=cwd).stdout


@pytest.fixture(autouse=True)
def private_tmp(tmp_path, monkeypatch):
    """Every test's temporary folders go to one folder, which must be empty
    afterwards: nothing is left behind after success or failure."""
    root = tmp_path / "tmp"
    root.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(root))
    yield root
    assert os.listdir(root) == []


@pytest.fixture
def random_file(tmp_path):
    """A transactions file of 60 random transactions over the items 0..9."""
    rng = random.Random(5)
    path = tmp_path / "random.dat"
    path.write_text("".join(
        " ".join(str(i) for i in range(10) if rng.random() < 0.4) + "\n" for _ in range(60)))
    return str(path)


def read_transactions(path):
    with open(path) as f:
        return [[int(i) for i in line.split()] for line in f.read().splitlines()]
