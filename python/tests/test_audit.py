import os
import json

import pytest
from conftest import demo, program, run_program

import itemset_toolkit as it


@pytest.mark.parametrize("truth,approx,flags", [
    ("groundtruth.txt", "approx.txt", []),
    ("groundtruth.json", "approx.json", ["-J", "-j"]),
    ("groundtruth.txt", "approx.json", ["-j"]),
])
def test_the_report_is_the_programs_json(truth, approx, flags):
    truth, approx = demo("setaudit", truth), demo("setaudit", approx)
    want = json.loads(run_program(program("setaudit"), "-o", *flags, truth, approx))
    got = it.audit(os.path.relpath(truth), approx)
    del want["date"], got["date"]
    assert got.pop("groundtruth") == os.path.relpath(want.pop("groundtruth"))
    assert got == want
    assert got["fns"] == {"1_2": 0.4} and got.picture is None


def test_the_picture_as_text_and_as_a_file(tmp_path):
    truth, approx = demo("setaudit", "groundtruth.txt"), demo("setaudit", "approx.txt")
    run_program(program("setaudit"), "-p", str(tmp_path / "want.svg"), truth, approx)
    got = it.audit(truth, approx, picture=tmp_path / "got.svg")
    assert got.picture == (tmp_path / "want.svg").read_text() == (tmp_path / "got.svg").read_text()
    assert it.audit(truth, approx, picture=True).picture == got.picture
