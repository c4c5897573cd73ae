#!/usr/bin/env python3
"""What the Python package adds to a program's run time.

Usage: bench/python/run_bench.py BUILD_DIR DATA_DIR [PAIRS]

Runs each program directly (A) and through the package (B), alternating
A B A B, on mushroom: permsig (J = 1000, alpha 0.05, sigma_lamp 10, with
the -o table, as the package asks for it) and setmine at 0.05 written to a
file. Prints the medians of the paired ratios B / A of wall and of CPU time,
and of the package's own CPU time over the program's (goal: at most 10%).
"""

import os
import resource
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, os.pardir, "python"))
import itemset_toolkit as it  # noqa: E402


def cpu_seconds():
    """CPU seconds of this process and of the programs it ran."""
    me = resource.getrusage(resource.RUSAGE_SELF)
    children = resource.getrusage(resource.RUSAGE_CHILDREN)
    return me.ru_utime + me.ru_stime, children.ru_utime + children.ru_stime


def timed(call):
    """Wall seconds of CALL, and the CPU seconds of this process and of the
    programs during it (its result is released after the clocks are read,
    as a caller keeps it)."""
    (me, children), start = cpu_seconds(), time.perf_counter()
    result = call()
    wall, after = time.perf_counter() - start, cpu_seconds()
    del result
    return wall, after[0] - me, after[1] - children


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
        walls, cpus, own, a_times = [], [], [], []
        for _ in range(pairs):
            a = timed(direct)
            b = timed(package)
            a_times.append(a[0])
            walls.append(b[0] / a[0])
            cpus.append((b[1] + b[2]) / (a[1] + a[2]))
            own.append((b[1] - a[1]) / (a[1] + a[2]))
        # The package's own CPU time (this process's during the call, less
        # its share in the direct run) over the program's: what the package
        # adds, apart from the program's spread from run to run.
        print(f"{name}: program {statistics.median(a_times):.3f} s, package/program "
              f"wall {statistics.median(walls):.3f}, CPU {statistics.median(cpus):.3f}, "
              f"package's own CPU +{statistics.median(own):.3f} (medians of {pairs} pairs)")
    subprocess.run(["rm", "-rf", work], check=True)


if __name__ == "__main__":
    main()
