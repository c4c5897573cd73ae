# What `setcode table -c CLASS=VALUE -b K INPUT PREFIX` does, as a plain python3
# script with the csv module: the yardstick of bench/setcode/run_bench.sh.
# Two passes, as setcode makes: the first counts the values of every column
# and tells numeric columns, the second numbers the items in order of first
# appearance and writes PREFIX.dat, PREFIX.items and PREFIX.labels (same
# bytes as setcode for names without blanks, quotes or backslashes).
#   python3 python_encode.py CLASS VALUE K INPUT PREFIX
import csv
import sys


def number(text):
    try:
        v = float(text)
    except ValueError:
        return None
    return None if v != v or v in (float("inf"), float("-inf")) or text.strip() != text else v


def main():
    class_name, value, bins, path, prefix = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
    missing = ("", "?")
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f, strict=True)
        names = next(reader)
        k = names.index(class_name)
        counts = [dict() for _ in names]
        for row in reader:
            for c, cell in enumerate(row):
                if cell not in missing:
                    counts[c][cell] = counts[c].get(cell, 0) + 1
    # Each value's item name: its own, or its interval's.
    item_of = [dict() for _ in names]
    for c, values in enumerate(counts):
        if c == k:
            continue
        numbers = {v: number(v) for v in values}
        numeric = values and all(n is not None for n in numbers.values())
        by_number = {}
        if numeric:
            for v, n in numbers.items():
                by_number[n] = by_number.get(n, 0) + values[v]
        if numeric and len(by_number) > bins:
            points = sorted(by_number)
            total = sum(by_number.values())
            starts, running = [0], 0
            for i in range(len(points) - 1):
                if len(starts) == bins:
                    break
                running += by_number[points[i]]
                if running * bins >= total * len(starts) or len(points) - 1 - i == bins - len(starts):
                    starts.append(i + 1)
            interval = {}
            for j, s in enumerate(starts):
                last = j + 1 == len(starts)
                hi = points[-1] if last else points[starts[j + 1]]
                text = "%s=[%r,%r%s" % (names[c], points[s], hi, "]" if last else ")")
                for p in points[s:None if last else starts[j + 1]]:
                    interval[p] = text.replace(".0,", ",").replace(".0)", ")").replace(".0]", "]")
            for v, n in numbers.items():
                item_of[c][v] = interval[n]
        else:
            for v in values:
                item_of[c][v] = names[c] + "=" + v
    number_of = {}
    with open(path, newline="", encoding="utf-8") as f, open(prefix + ".dat", "w") as dat, \
            open(prefix + ".labels", "w") as labels:
        reader = csv.reader(f, strict=True)
        next(reader)
        for row in reader:
            items = []
            for c, cell in enumerate(row):
                if c == k:
                    labels.write("1\n" if cell == value else "0\n")
                elif cell not in missing:
                    name = item_of[c][cell]
                    n = number_of.get(name)
                    if n is None:
                        n = number_of[name] = len(number_of) + 1
                    items.append(n)
            items.sort()
            dat.write(" ".join(map(str, items)) + "\n")
    with open(prefix + ".items", "w") as out:
        out.write("item\tname\n")
        for name, n in number_of.items():
            out.write("%d\t%s\n" % (n, name))


main()
