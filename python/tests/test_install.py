import glob
import os
import shutil
import subprocess
import sys

import pytest
from conftest import BIN, DEMO


@pytest.mark.skipif(shutil.which("cmake") is None or
                    not os.path.isfile(os.path.join(BIN, "cmake_install.cmake")),
                    reason="needs cmake and a build folder")
def test_the_installed_package_runs_its_own_programs(tmp_path):
    """cmake --install puts the package where its python3 finds it under the
    prefix, and the package then finds the programs of that installation
    with nothing set (no variable, an empty PATH)."""
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", BIN, "--prefix", str(prefix)], check=True,
                   capture_output=True)
    [package] = glob.glob(str(prefix / "lib" / "*" / "*" / "itemset_toolkit"))
    env = {"PYTHONPATH": os.path.dirname(package), "PATH": str(tmp_path / "empty"),
           "PYTHONDONTWRITEBYTECODE": "1"}
    script = (
        "import itemset_toolkit as tk\n"
        "print(tk.find_program('permsig'))\n"
        "r = tk.significant_itemsets(%r, %r, 100)\n"
        "print(len(r.itemsets))\n" % (os.path.join(DEMO, "permsig", "demo.dat"),
                                      os.path.join(DEMO, "permsig", "demo.labels")))
    out = subprocess.run([sys.executable, "-c", script], check=True, capture_output=True,
                         text=True, env=env, cwd=tmp_path).stdout.splitlines()
    assert out[0] == str(prefix / "bin" / "permsig")
    assert int(out[1]) > 0
