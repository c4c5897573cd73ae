# The rows python's csv module reads (strict mode) from each file named on
# the command line: a line "FILE k" for the k-th file, then one line per
# row (empty rows left out, as setcode reads no row there), its fields as
# hex of their UTF-8 bytes separated by ","; or a line "ERROR" when the
# module, or UTF-8 decoding, refuses the file.
import csv
import sys

for k, path in enumerate(sys.argv[2:]):
    print("FILE", k)
    try:
        with open(path, newline="", encoding="utf-8") as f:
            rows = [r for r in csv.reader(f, delimiter=sys.argv[1], strict=True) if r]
    except (csv.Error, UnicodeDecodeError):
        print("ERROR")
        continue
    for r in rows:
        print(",".join(field.encode("utf-8").hex() for field in r))
