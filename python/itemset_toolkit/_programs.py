"""Where the toolkit's programs are found."""

import os
import shutil

ENV_VAR = "ITEMSET_TOOLKIT_BIN"
MINER_SUBDIR = "permsig_brindle_cache"

_bin_dir = None


def set_bin_dir(path):
    """Look for the programs in PATH first (None: back to the default search).

    PATH may be an installed bin folder or a build folder (where each
    program sits in a folder of its own name).
    """
    global _bin_dir
    if path is not None and not isinstance(path, (str, os.PathLike)):
        raise TypeError("set_bin_dir takes a path or None")
    _bin_dir = None if path is None else os.fspath(path)


def _installed_bin_dir():
    # Written by `cmake --install` next to the package: the bin folder of the
    # same installation, relative to the package's folder.
    try:
        from ._installed import BIN_DIR_RELATIVE
    except ImportError:
        return None
    return os.path.normpath(os.path.join(os.path.dirname(__file__), BIN_DIR_RELATIVE))


def _candidates(folder, name):
    yield os.path.join(folder, name)
    yield os.path.join(folder, name, name)  # a build tree
    if name == "fim_closed":
        yield os.path.join(folder, MINER_SUBDIR, name)
        yield os.path.join(folder, os.pardir, MINER_SUBDIR, name)


def _in_folder(folder, name):
    for path in _candidates(folder, name):
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return os.path.abspath(path)
    return None


def find_program(name, bin_dir=None):
    """The path of program NAME: in BIN_DIR if given, else in the folder of
    set_bin_dir() or $ITEMSET_TOOLKIT_BIN, else beside the installed package,
    else on PATH. Raises FileNotFoundError naming where it looked."""
    looked = []
    explicit = bin_dir if bin_dir is not None else (_bin_dir or os.environ.get(ENV_VAR) or None)
    if explicit is not None:
        # An explicit folder is the only place looked at: a wrong setting
        # must not silently run another copy of the program.
        found = _in_folder(os.fspath(explicit), name)
        if found:
            return found
        raise FileNotFoundError(f"{name} not found in {os.fspath(explicit)}")
    installed = _installed_bin_dir()
    if installed:
        found = _in_folder(installed, name)
        if found:
            return found
        looked.append(installed)
    # On PATH, as a shell finds it; the miner also where permsig's install
    # puts it, beside a bin folder on PATH.
    for folder in os.environ.get("PATH", os.defpath).split(os.pathsep):
        found = _in_folder(folder or os.curdir, name) if name == "fim_closed" else \
            shutil.which(name, path=folder or os.curdir)
        if found:
            return os.path.abspath(found)
    looked.append("PATH")
    raise FileNotFoundError(
        f"{name} not found (looked in {', '.join(looked)}); pass bin_dir=, "
        f"call set_bin_dir() or set {ENV_VAR}")
