/*
 * Encodes a file of baskets, one transaction per line, as lists of item numbers. Each line is
 * checked as UTF-8 and split into names, which the dictionary turns into numbers; these are
 * sorted, freed of duplicates and handed to the output buffer.
 */
#include "basket_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "errors.h"
#include "line_reader.h"
#include "row_source.h"
#include "utf8.h"

namespace setcode {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

void encode_baskets(const BasketOptions& o, ItemDictionary& items, velora::OutputBuffer& dat) {
  velora::LineReader in;
  if (!in.open(o.path))
    throw Error("Error: can't open '" + o.path + "': " + std::strerror(errno));
  std::string_view line;
  uint64_t line_number = 0;
  std::vector<uint32_t> numbers;
  while (in.next(line)) {
    if (++line_number > o.max_rows)
      throw Error(place_error(o.path, line_number, 0,
                              "more than " + std::to_string(o.max_rows) +
                                  " lines (transactions are numbered in 32 bits)"));
    for (size_t i = 0; i < line.size();) {
      if (static_cast<unsigned char>(line[i]) < 0x80) {
        ++i;
        continue;
      }
      const size_t n = utf8::sequence_length(line, i);
      if (n == 0) throw Error(place_error(o.path, line_number, i + 1, "invalid UTF-8"));
      i += n;
    }
    numbers.clear();
    size_t at = 0;
    // `<=` lets the scan reach the empty piece after a final delimiter, which is dropped like
    // other empty names. A piece that runs to the line's end sets `at` to size + 1, which stops
    // the loop.
    while (at <= line.size()) {
      size_t end;
      if (o.blank_delimiter) {
        while (at < line.size() && is_blank(line[at])) ++at;
        if (at == line.size()) break;
        end = at;
        while (end < line.size() && !is_blank(line[end])) ++end;
      } else {
        end = line.find(o.delimiter, at);
        if (end == std::string_view::npos) end = line.size();
      }
      const std::string_view name = trim(line.substr(at, end - at));
      if (!name.empty()) numbers.push_back(items.number(name));
      at = end + 1;
    }
    std::sort(numbers.begin(), numbers.end());
    // std::unique removes only adjacent equals, hence the sort first: 7 3 7 becomes 3 7. A line
    // without names still reaches put_transaction, with an empty list.
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    // A false result ends the encoding early without an exception, so the caller can't take a
    // normal return as proof that the whole input was read.
    if (!put_transaction(dat, numbers)) return;
  }
  if (in.failed()) throw Error("Error: can't read '" + o.path + "'");
}

}  // namespace setcode
