# Writes a generated CSV table to standard output: ROWS rows (default
# 1000000) of 20 columns, a header row first: 12 nominal columns (a few to
# a few hundred values, some with blanks, commas or quotes, so quoted), 7
# numeric columns (whole numbers and decimals, one with thousands of
# distinct values) and the class column "class" (yes/no), with a missing
# cell ("" or "?") now and then.
#   python3 bench/setcode/gen_table.py [ROWS] > table.csv
import csv
import random
import sys

rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000
rng = random.Random(1)
nominal = []
for c in range(12):
    size = [3, 5, 8, 12, 20, 40, 60, 100, 150, 200, 300, 500][c]
    words = ["v%d_%d" % (c, k) for k in range(size)]
    if c % 4 == 1:
        words = ["%s, kind %d" % (w, k % 3) for k, w in enumerate(words)]
    if c % 4 == 2:
        words = ['%s "q"' % w for w in words]
    nominal.append(words)
header = ["nom%d" % c for c in range(12)] + ["num%d" % c for c in range(7)] + ["class"]
out = csv.writer(sys.stdout, lineterminator="\n")
out.writerow(header)
for r in range(rows):
    row = [rng.choice(words) for words in nominal]
    row += [str(rng.randrange(0, 10 ** (c % 4 + 1))) for c in range(6)]
    row.append("%.2f" % rng.uniform(0, 100))
    for c in range(19):
        x = rng.random()
        if x < 0.02:
            row[c] = ""
        elif x < 0.03:
            row[c] = "?"
    row.append("yes" if rng.random() < 0.3 else "no")
    out.writerow(row)
