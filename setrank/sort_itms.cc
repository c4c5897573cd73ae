#include "sort_itms.h"

#include <algorithm>
#include <cstring>

#include "numbers.h"
#include "velora.h"

namespace velora {

namespace {

bool is_blank(char c) {
  return c == ' ' || static_cast<unsigned char>(c - '\t') < 5;
}

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Reads the numbers of any text, as sort_itms describes.
void read_items(std::string_view str, std::vector<std::uint32_t>& items) {
  items.clear();
  size_t i = 0;
  for (;;) {
    while (i < str.size() && is_blank(str[i])) ++i;
    if (i == str.size() || !is_digit(str[i])) break;
    size_t j = i;
    while (j < str.size() && is_digit(str[j])) ++j;
    // Saturated 64-bit value, then reduced to 32 bits.
    items.push_back(static_cast<std::uint32_t>(parse_u64(str.substr(i, j - i))));
    i = j;
  }
}

// Reads the items of a matched key: digit runs separated by single bytes.
void read_key_items(std::string_view key, std::vector<std::uint32_t>& items) {
  items.clear();
  const char* p = key.data();
  const char* const end = p + key.size();
  while (p < end) {
    // One run of digits; the separator after it (if any) is skipped.
    const char* q = p;
    std::uint64_t v = 0;
    while (q < end && static_cast<unsigned char>(*q - '0') < 10) {
      v = v * 10 + static_cast<unsigned>(*q - '0');
      ++q;
    }
    // Up to 19 digits cannot overflow; longer runs take the careful path.
    if (q - p > 19) v = parse_u64(std::string_view(p, static_cast<size_t>(q - p)));
    items.push_back(static_cast<std::uint32_t>(v));
    p = q + 1;
  }
}

void sort_items(std::vector<std::uint32_t>& items) {
  // Keys are short: insertion sort beats the general sort there.
  if (items.size() > 16) {
    std::sort(items.begin(), items.end());
    return;
  }
  for (size_t i = 1; i < items.size(); ++i) {
    const std::uint32_t x = items[i];
    size_t j = i;
    for (; j > 0 && items[j - 1] > x; --j) items[j] = items[j - 1];
    items[j] = x;
  }
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

char* write_decimal(std::uint64_t v, char* out) {
  // Count the digits, then write pairs of them backwards in place.
  int n = 1;
  if (v < 100000) {
    n = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
  } else {
    n = 6;
    for (std::uint64_t t = v / 1000000; t != 0; t /= 10) ++n;
  }
  char* p = out + n;
  while (v >= 100) {
    const unsigned r = static_cast<unsigned>(v % 100);
    v /= 100;
    p -= 2;
    p[0] = kDigitPairs[2 * r];
    p[1] = kDigitPairs[2 * r + 1];
  }
  if (v >= 10) {
    p[-2] = kDigitPairs[2 * v];
    p[-1] = kDigitPairs[2 * v + 1];
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return out + n;
}

char* write_sorted_items(std::string_view key, bool json,
                         std::vector<std::uint32_t>& scratch, char* out) {
  read_key_items(key, scratch);
  sort_items(scratch);
  const char sep = json ? '_' : ' ';
  for (size_t i = 0; i < scratch.size(); ++i) {
    if (i) *out++ = sep;
    out = write_decimal(scratch[i], out);
  }
  return out;
}

std::string sort_itms(const std::string& str, const std::string_view& sep) {
  std::vector<std::uint32_t> items;
  read_items(str, items);
  std::sort(items.begin(), items.end());
  return write_container(items.begin(), items.end(), sep);
}

}  // namespace velora
