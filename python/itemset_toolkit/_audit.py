"""Comparing a sampled collection with the exact one (setaudit)."""

import json
import os

from . import _args
from ._pictures import collect_picture, picture_argument
from ._programs import find_program
from ._run import run, work_folder


class AuditReport(dict):
    """setaudit's JSON report as a dict; .picture holds the SVG text when asked."""

    picture = None


def _is_json(path):
    # A JSON collection has a line that opens an object before its itemsets.
    with open(path, "rb") as f:
        for line in f:
            text = line.strip()
            if text.startswith(b"#") or not text:
                continue
            return text.startswith(b"{")
    return False


def _collection_path(name, value):
    if not isinstance(value, (str, os.PathLike)):
        raise TypeError(f"{name} must be the path of a collection file")
    path = os.path.abspath(os.fspath(value))
    if not os.path.isfile(path):
        raise ValueError(f"no collection file {path}")
    return path


def audit(groundtruth, approximation, *, picture=None, bin_dir=None):
    """setaudit's comparison of APPROXIMATION (mined from a sample) with
    GROUNDTRUTH (the exact collection), both collection files in normal form,
    plain or JSON (told apart by their text). Returns the JSON report as a
    dict; picture=True adds the SVG of the errors as .picture (a path: also
    written there)."""
    truth = _collection_path("groundtruth", groundtruth)
    approx = _collection_path("approximation", approximation)
    target = _args.picture_target(picture)
    program = find_program("setaudit", bin_dir)
    argv = [program, "-o"]
    if _is_json(approx):
        argv.append("-j")
    if _is_json(truth):
        argv.append("-J")
    with work_folder() as folder:
        argv += picture_argument(folder, target) + [truth, approx]
        report = AuditReport(json.loads(run(argv, folder)))
        # The program ran elsewhere, on absolute paths: name the files as given.
        report["groundtruth"] = os.fspath(groundtruth)
        report["approximation"] = os.fspath(approximation)
        report.picture = collect_picture(folder, target)
    return report
