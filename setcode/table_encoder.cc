/*
 * Turns a table into transactions in two passes over the same rows. The first gathers every
 * column's distinct values with their counts; from these the class value is chosen and each
 * remaining value is mapped to a slot, which is either its own item or an interval shared with its
 * neighbours. The second pass looks each cell up again, goes from value index to slot to item
 * number, and writes the row. Slots of all columns share one vector, and an item gets its number
 * only when a row first uses it, so the mapping must be complete before the second pass starts.
 */
#include "table_encoder.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <vector>

#include "errors.h"

namespace setcode {
namespace {

// What the first pass learns about one column. The vectors run parallel to the indexes `values`
// hands out, so each newly added value must push exactly one count and, while the column is
// numeric, one number.
struct Column {
  StringTable values;
  std::vector<uint64_t> counts;  // per value index
  std::vector<double> numbers;   // per value index, while the column is numeric
  bool numeric = true;
  std::vector<uint32_t> slot;    // per value index: the item it gives
};

// An item of the table: its name, and its number once it has appeared.
struct Slot {
  std::string name;
  // 0 marks an item that no row has used yet.
  uint32_t number = 0;
};

// The shortest text that reads back as the same double, so different bounds never print alike;
// 100000 comes out as 1e+05.
std::string shortest(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

// The class column and value of -c: the whole argument if it names a
// column, else the text up to the first "=" and the rest.
void find_class(const std::vector<std::string>& names, const TableOptions& o, size_t* column,
                std::string* value, bool* has_value) {
  // Gives names.size() when no column has that name.
  auto index = [&](std::string_view name) {
    return static_cast<size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  *has_value = false;
  *column = index(o.class_arg);
  // The whole argument is tried first so that a column whose own name holds "=" can be chosen.
  if (*column < names.size()) return;
  const size_t eq = o.class_arg.find('=');
  if (eq != std::string::npos) {
    *column = index(std::string_view(o.class_arg).substr(0, eq));
    *value = o.class_arg.substr(eq + 1);
    *has_value = true;
    if (*column < names.size()) return;
  }
  throw Error("Error: the class column '" +
              (eq == std::string::npos ? o.class_arg : o.class_arg.substr(0, eq)) +
              "' is not a column of " + o.path);
}

// The value index of the class value: `value` if given, else the rarer of
// exactly two values (on a tie, the one that appears second).
uint32_t class_value(const Column& col, const std::string& column_name, const std::string& value,
                     bool has_value, uint64_t rows,
                     const std::function<void(const std::string&)>& note) {
  const std::string named = "the class column '" + column_name + "'";
  if (col.values.size() == 0) throw Error("Error: " + named + " has no value");
  // A single value is refused even when the value was given, as every row would get the same
  // label.
  if (col.values.size() == 1)
    throw Error("Error: " + named + " has one value only ('" + std::string(col.values.key(0)) +
                "')");
  uint32_t one;
  std::string why;
  if (has_value) {
    one = col.values.find(value);
    if (one == StringTable::kAbsent)
      throw Error("Error: the class value '" + value + "' never occurs in " + named);
  } else {
    if (col.values.size() > 2)
      throw Error("Error: " + named + " has " + std::to_string(col.values.size()) +
                  " values: give the value of label 1 as -c " + column_name + "=VALUE");
    // The index follows first appearance, so <= settles a tie for the second value: counts 3 and 3
    // give 1, counts 2 and 5 give 0.
    one = col.counts[1] <= col.counts[0] ? 1 : 0;
    why = col.counts[0] == col.counts[1] ? "; the two values are equally frequent, label 1 is the one seen second"
                                         : "; the rarer value";
  }
  note("Label 1: " + column_name + "=" + std::string(col.values.key(one)) + " (" +
       std::to_string(col.counts[one]) + " of " + std::to_string(rows) + " rows" + why + ")\n");
  return one;
}

// Cuts a numeric column into `bins` intervals when it has more distinct
// numbers than that: every value's slot is its interval's.
bool cut_into_intervals(Column& col, const std::string& column_name, uint32_t bins,
                        std::vector<Slot>& slots) {
  std::vector<uint32_t> order(col.values.size());
  std::iota(order.begin(), order.end(), 0u);
  // Equal numbers may land in either order; they are merged into one group below.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return col.numbers[a] < col.numbers[b]; });
  // Values of one number ("1", "1.0") are one point of the scale.
  std::vector<uint64_t> counts;
  std::vector<double> numbers;
  // For each position in `order`, the index of its distinct number; it never decreases, which lets
  // the last loop move k forward only.
  std::vector<size_t> group(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    const double v = col.numbers[order[i]];
    if (numbers.empty() || numbers.back() != v) {
      numbers.push_back(v);
      counts.push_back(0);
    }
    counts.back() += col.counts[order[i]];
    group[i] = numbers.size() - 1;
  }
  // Nothing has been changed yet, so the caller can still give every value its own slot.
  if (numbers.size() <= bins) return false;
  const std::vector<size_t> starts = interval_starts(counts, bins);
  const uint32_t first_slot = static_cast<uint32_t>(slots.size());
  for (size_t k = 0; k < starts.size(); ++k) {
    const bool last = k + 1 == starts.size();
    // An interval ends, exclusively, at the first number of the next one; the last includes its
    // maximum. Numbers 1 2 3 4, each seen once, with 2 bins give [1,3) and [3,4].
    const double hi = last ? numbers.back() : numbers[starts[k + 1]];
    slots.push_back({column_name + "=[" + shortest(numbers[starts[k]]) + "," + shortest(hi) +
                         (last ? "]" : ")"),
                     0});
  }
  col.slot.resize(order.size());
  size_t k = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    while (k + 1 < starts.size() && group[i] >= starts[k + 1]) ++k;
    col.slot[order[i]] = first_slot + static_cast<uint32_t>(k);
  }
  return true;
}

}  // namespace

bool parse_number(std::string_view s, double* v) {
  size_t i = 0;
  const size_t n = s.size();
  auto digits = [&] {
    const size_t from = i;
    while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
    return i - from;
  };
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < n && s[i] == '.') {
    ++i;
    mantissa += digits();
  }
  // "5." and ".5" pass, a lone sign or point does not.
  if (mantissa == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  if (i != n) return false;
  // std::from_chars rejects a leading plus. s[0] exists because at least one digit was found.
  if (s[0] == '+') s.remove_prefix(1);
  // The scan above has already kept out "inf" and "nan", which from_chars would accept. A number
  // out of double's range, such as 1e999, fails here and makes its column non-numeric.
  const auto r = std::from_chars(s.data(), s.data() + s.size(), *v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

std::vector<size_t> interval_starts(const std::vector<uint64_t>& counts, uint32_t bins) {
  // 128 bits keep the products with `bins` and the interval number below from overflowing.
  const unsigned __int128 total = std::accumulate(counts.begin(), counts.end(), uint64_t{0});
  std::vector<size_t> starts{0};
  unsigned __int128 running = 0;
  const size_t d = counts.size();
  for (size_t i = 0; i + 1 < d && starts.size() < bins; ++i) {
    running += counts[i];
    const size_t values_after = d - 1 - i, intervals_after = bins - starts.size();
    // The second condition forces a cut once only enough values remain to give each outstanding
    // interval one. Counts 1 1 1 9 with 3 bins: the running count 2 is short of 4, but two values
    // are left for two intervals, so the starts become 0, 2, 3.
    if (running * bins >= total * starts.size() || values_after == intervals_after)
      starts.push_back(i + 1);
  }
  return starts;
}

void encode_table(RowSource& in, const TableOptions& o, ItemDictionary& items,
                  velora::OutputBuffer& dat, velora::OutputBuffer* labels,
                  const std::function<void(const std::string&)>& note) {
  const std::vector<std::string>& names = in.column_names();
  for (size_t i = 0; i < names.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (names[i] == names[j])
        throw Error("Error: " + o.path + ": two columns are named '" + names[i] + "' (columns " +
                    std::to_string(j + 1) + " and " + std::to_string(i + 1) + ")");
  const bool has_class = !o.class_arg.empty();
  // Without a class column this stays one past the last index, so no comparison with c matches and
  // `labels` is never touched.
  size_t class_column = names.size();
  std::string value;
  bool has_value = false;
  if (has_class) find_class(names, o, &class_column, &value, &has_value);
  auto missing = [&](std::string_view cell) { return cell.empty() || cell == o.missing; };

  // First pass: the distinct values of every column.
  std::vector<Column> columns(names.size());
  Row row;
  uint64_t rows = 0;
  while (in.next(row)) {
    if (++rows > o.max_rows)
      throw Error(place_error(o.path, row.line, 0,
                              "more than " + std::to_string(o.max_rows) +
                                  " rows (transactions are numbered in 32 bits)"));
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string_view cell = row.fields[c];
      if (missing(cell)) {
        if (c == class_column)
          throw Error(place_error(o.path, row.line, 0,
                                  "the class column '" + names[c] + "' has no value"));
        continue;
      }
      Column& col = columns[c];
      bool added;
      const uint32_t v = col.values.insert(cell, &added);
      if (added) {
        col.counts.push_back(0);
        // One value that is no number settles the column for good; `numbers` stops growing and
        // must not be read afterwards.
        if (col.numeric) {
          double number;
          col.numeric = parse_number(cell, &number);
          if (col.numeric) col.numbers.push_back(number);
        }
      }
      ++col.counts[v];
    }
  }

  uint32_t one = 0;
  if (has_class)
    one = class_value(columns[class_column], names[class_column], value, has_value, rows, note);
  std::vector<Slot> slots;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c == class_column) continue;
    Column& col = columns[c];
    // A column with only missing cells is still flagged numeric, hence the size test.
    const bool numeric = col.numeric && col.values.size() > 0;
    // Falls through when the column has no more distinct numbers than bins; "1" and "1.0" then
    // become separate items.
    if (numeric && o.bins && cut_into_intervals(col, names[c], o.bins, slots)) continue;
    if (numeric && !o.bins && col.values.size() > kWarnDistinct)
      note("Warning: column '" + names[c] + "' is numeric with " +
           std::to_string(col.values.size()) +
           " distinct values, each an item of its own; -b K cuts such columns into K "
           "intervals\n");
    col.slot.resize(col.values.size());
    for (uint32_t v = 0; v < col.values.size(); ++v) {
      col.slot[v] = static_cast<uint32_t>(slots.size());
      slots.push_back({names[c] + "=" + std::string(col.values.key(v)), 0});
    }
  }

  // Second pass: the items of every row.
  in.rewind();
  std::vector<uint32_t> line;
  uint64_t rows_again = 0;
  // The second pass relies on the first one's values and row count, so a cell or row that does not
  // fit them stops the run instead of indexing with an absent value.
  const std::string changed = "Error: " + o.path + " changed while it was read";
  while (in.next(row)) {
    if (++rows_again > rows) throw Error(changed);
    line.clear();
    for (size_t c = 0; c < columns.size(); ++c) {
      const std::string_view cell = row.fields[c];
      if (missing(cell)) {
        if (c == class_column) throw Error(changed);
        continue;
      }
      const uint32_t v = columns[c].values.find(cell);
      if (v == StringTable::kAbsent) throw Error(changed);
      if (c == class_column) {
        // A false from put ends the encoding without an exception, here and for the transaction
        // below.
        if (!labels->put(v == one ? "1\n" : "0\n")) return;
        continue;
      }
      Slot& s = slots[columns[c].slot[v]];
      if (s.number == 0) {
        bool added;
        // The name must be new to the dictionary: column "a" with value "b=c" and column "a=b"
        // with value "c" would both be "a=b=c" and could no longer be told apart.
        s.number = items.number(s.name, &added);
        if (!added)
          throw Error("Error: two columns of " + o.path + " give the item '" + s.name +
                      "' (a column name or value holds \"=\")");
      }
      line.push_back(s.number);
    }
    // Numbers follow first appearance, not column order: after a first row 1 2, a new value in the
    // first column makes the next row 3 2.
    std::sort(line.begin(), line.end());
    // A row whose cells are all missing is still written, as an empty transaction, which keeps
    // transactions and labels in step.
    if (!put_transaction(dat, line)) return;
  }
  if (rows_again != rows) throw Error(changed);
}

}  // namespace setcode
