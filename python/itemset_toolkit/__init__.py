"""The itemset toolkit's programs from Python.

Each function runs one program as a child process in a private temporary
folder (always removed) and returns Python objects:

- closed_itemsets (fim_closed), frequent_itemsets (setmine),
  significant_itemsets (permsig), audit (setaudit);
- data: a list of transactions (iterables of hashable item names), a pandas
  DataFrame (a boolean column is one item, named by the column; any other
  column gives the items "column=value"), or a transactions file's path;
- a failing program raises ToolkitError; bad arguments raise TypeError or
  ValueError before any program starts.

The programs are looked for in bin_dir= if given, else in the folder of
set_bin_dir() or $ITEMSET_TOOLKIT_BIN, else beside the package when it was
installed with the toolkit, else on PATH.
"""

from ._audit import AuditReport, audit
from ._mining import closed_itemsets, frequent_itemsets
from ._programs import find_program, set_bin_dir
from ._run import ToolkitError
from ._significant import SignificantItemsets, significant_itemsets

__all__ = ["AuditReport", "SignificantItemsets", "ToolkitError", "audit", "closed_itemsets",
           "find_program", "frequent_itemsets", "set_bin_dir", "significant_itemsets"]
__version__ = "0.1.0"
