import os
import subprocess
import threading
import time
import _thread

import pytest
from conftest import BIN, demo

import itemset_toolkit as it
from itemset_toolkit import _programs

DAT = demo("permsig", "demo.dat")
LABELS = demo("permsig", "demo.labels")


def test_a_failing_program_raises_its_error_line(tmp_path):
    bad = tmp_path / "bad.dat"
    bad.write_text("1 2\n3 x\n")
    cases = [
        (lambda: it.closed_itemsets(str(bad), 1), "fim_closed", "line 2"),
        (lambda: it.frequent_itemsets(str(bad), 0.5), "setmine", "line 2"),
        (lambda: it.significant_itemsets(str(bad), [0, 1], 10), "permsig", "Error in function"),
        (lambda: it.audit(str(bad), str(bad)), "setaudit", "malformed input"),
    ]
    for call, name, text in cases:
        with pytest.raises(it.ToolkitError) as failure:
            call()
        e = failure.value
        assert (e.program, e.status) == (name, 1)
        assert e.message.startswith("Error") and text in e.message, e.message
        assert e.message in str(e) and e.message in e.stderr


@pytest.mark.parametrize("call,error", [
    (lambda: it.closed_itemsets("x", -1), ValueError),
    (lambda: it.closed_itemsets([["a"]], "5"), ValueError),
    (lambda: it.closed_itemsets([["a"]], 1.5), TypeError),
    (lambda: it.closed_itemsets("abc", 1, transactions=1), TypeError),
    (lambda: it.closed_itemsets(5, 1), TypeError),
    (lambda: it.closed_itemsets(["ab", "c"], 1), TypeError),
    (lambda: it.closed_itemsets([[["unhashable"]]], 1), TypeError),
    (lambda: it.closed_itemsets([], 1), ValueError),
    (lambda: it.closed_itemsets("/no/such/file.dat", 1), ValueError),
    (lambda: it.frequent_itemsets([["a"]], 0), ValueError),
    (lambda: it.frequent_itemsets([["a"]], 1.5), ValueError),
    (lambda: it.frequent_itemsets([["a"]], "5e-2"), ValueError),
    (lambda: it.frequent_itemsets([["a"]], float("nan")), ValueError),
    (lambda: it.frequent_itemsets([["a"]], 0.5, sample_size=10), ValueError),
    (lambda: it.frequent_itemsets([["a"]], 0.5, seed=3), ValueError),
    (lambda: it.frequent_itemsets([["a"]], 0.5, sample_size=0, epsilon=0.1), ValueError),
    (lambda: it.frequent_itemsets([["a"]], 0.5, json=True), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 2], 10), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 1, 1], 10), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], "01", 10), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], 7, 10), TypeError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 1], 0), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 1], 10.0), TypeError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 1], 10, alpha=0), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 1], 10, seed=2**31), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 1], 10, threads=-1), ValueError),
    (lambda: it.significant_itemsets([["a"], ["b"]], [0, 1], 10, picture=3), TypeError),
    (lambda: it.audit(3, "x"), TypeError),
    (lambda: it.audit("/no/such/truth", "/no/such/approx"), ValueError),
])
def test_bad_arguments_are_refused_before_any_program_starts(call, error, monkeypatch):
    def no_program(*args, **kwargs):
        raise AssertionError("a program was started")

    monkeypatch.setattr(subprocess, "Popen", no_program)
    with pytest.raises(error):
        call()


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid:
                found.append(int(entry))
    return found


def test_keyboard_interrupt_stops_the_program_and_leaves_no_file():
    # A run of many seconds, interrupted while it runs: the exception comes
    # through, permsig and its miner are gone, and (checked by the fixture)
    # no temporary folder is left.
    timer = threading.Timer(0.5, _thread.interrupt_main)
    timer.start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        it.significant_itemsets(DAT, LABELS, 20_000_000, sigma_lamp=1)
    timer.cancel()
    assert time.monotonic() - start < 10
    assert children_of(os.getpid()) == []


def test_programs_are_found_where_set(tmp_path, monkeypatch):
    monkeypatch.setattr(_programs, "_bin_dir", None)
    monkeypatch.delenv(_programs.ENV_VAR, raising=False)
    monkeypatch.setenv("PATH", str(tmp_path / "empty"))
    with pytest.raises(FileNotFoundError, match="setmine not found"):
        it.find_program("setmine")
    build_tree = os.path.join(BIN, "setmine", "setmine")
    # A build folder, an installed bin folder (the miner one level up), PATH.
    installed = tmp_path / "prefix"
    (installed / "bin").mkdir(parents=True)
    (installed / "permsig_brindle_cache").mkdir()
    for name, where in [("setmine", "bin"), ("fim_closed", "permsig_brindle_cache")]:
        os.symlink(it.find_program(name, BIN), installed / where / name)
    assert it.find_program("setmine", BIN) == os.path.abspath(build_tree)
    assert it.find_program("fim_closed", installed / "bin") == \
        str(installed / "permsig_brindle_cache" / "fim_closed")
    monkeypatch.setenv(_programs.ENV_VAR, str(installed / "bin"))
    assert it.find_program("setmine") == str(installed / "bin" / "setmine")
    it.set_bin_dir(BIN)
    assert it.find_program("setmine") == os.path.abspath(build_tree)
    # An explicit folder is the only place looked at.
    with pytest.raises(FileNotFoundError):
        it.find_program("setmine", tmp_path)
    it.set_bin_dir(None)
    monkeypatch.delenv(_programs.ENV_VAR)
    monkeypatch.setenv("PATH", str(installed / "bin"))
    assert it.find_program("setmine") == str(installed / "bin" / "setmine")
    assert it.find_program("fim_closed") == \
        str(installed / "permsig_brindle_cache" / "fim_closed")
