#!/usr/bin/env python3
"""What the Python package adds to a program's run time.

Usage: bench/python/run_bench.py BUILD_DIR DATA_DIR [PAIRS]

Runs each program directly (A) and through the package (B), alternating
A B A B, on mushroom: permsig (J = 1000, alpha 0.05, sigma_lamp 10, with
the -o table, as the package asks for it) and setmine at 0.05 written to a
file. Prints the median of the paired wall-time ratios B / A (goal: at most
1.10).
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "python"))
import itemset_toolkit as it  # noqa: E402


def timed(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    build, data = sys.argv[1], sys.argv[2]
    pairs = int(sys.argv[3]) if len(sys.argv) == 4 else 10
    it.set_bin_dir(build)
    dat, labels = os.path.join(data, "mushroom.dat"), os.path.join(data, "mushroom.labels")
    permsig, setmine = it.find_program("permsig"), it.find_program("setmine")
    work = tempfile.mkdtemp()

    def permsig_direct():
        for name in ("sig.tsv", "run.tmp"):
            if os.path.exists(os.path.join(work, name)):
                os.remove(os.path.join(work, name))
        subprocess.run([permsig, "-o", "sig.tsv", "1000", "0.05", "10", labels, dat, "run.tmp",
                        "0"], cwd=work, check=True, stdout=subprocess.DEVNULL)

    def setmine_direct():
        with open(os.path.join(work, "direct.txt"), "wb") as f:
            subprocess.run([setmine, "0.05", dat], check=True, stdout=f)

    cells = [
        ("permsig mushroom J=1000 sigma_lamp 10", permsig_direct,
         lambda: it.significant_itemsets(dat, labels, 1000, 0.05, sigma_lamp=10)),
        ("setmine mushroom 0.05 to a file", setmine_direct,
         lambda: it.frequent_itemsets(dat, 0.05, output=os.path.join(work, "package.txt"))),
    ]
    for name, direct, package in cells:
        direct(), package()  # warm the caches
        ratios, a_times = [], []
        for _ in range(pairs):
            a = timed(direct)
            b = timed(package)
            a_times.append(a)
            ratios.append(b / a)
        print(f"{name}: program {statistics.median(a_times):.3f} s, package/program "
              f"{statistics.median(ratios):.3f} (median of {pairs} pairs)")
    subprocess.run(["rm", "-rf", work], check=True)


if __name__ == "__main__":
    main()
