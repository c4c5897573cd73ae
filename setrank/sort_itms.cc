#include "sort_itms.h"

#include <algorithm>

#include "numbers.h"
#include "velora.h"

namespace velora {

namespace {

bool is_blank(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5;
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Reads the items of `str`; with `underscores`, "_" counts as a blank.
void read_items(std::string_view str, bool underscores,
                std::vector<std::uint32_t>& items) {
  items.clear();
  size_t i = 0;
  for (;;) {
    while (i < str.size() && (is_blank(str[i]) || (underscores && str[i] == '_'))) ++i;
    if (i == str.size() || !is_digit(str[i])) break;
    size_t j = i;
    while (j < str.size() && is_digit(str[j])) ++j;
    // Saturated 64-bit value, then reduced to 32 bits.
    items.push_back(static_cast<std::uint32_t>(parse_u64(str.substr(i, j - i))));
    i = j;
  }
}

}  // namespace

void append_decimal(std::uint64_t v, std::string& out) {
  char buf[20];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  out.append(p, buf + sizeof buf - p);
}

size_t append_sorted_items(std::string_view key, bool json,
                           std::vector<std::uint32_t>& scratch, std::string& out) {
  read_items(key, json, scratch);
  const char sep = json ? '_' : ' ';
  std::sort(scratch.begin(), scratch.end());
  for (size_t i = 0; i < scratch.size(); ++i) {
    if (i) out += sep;
    append_decimal(scratch[i], out);
  }
  return scratch.size();
}

std::string sort_itms(const std::string& str, const std::string_view& sep) {
  std::vector<std::uint32_t> items;
  read_items(str, false, items);
  std::sort(items.begin(), items.end());
  return write_container(items.begin(), items.end(), sep);
}

}  // namespace velora
