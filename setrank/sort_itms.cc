#include "sort_itms.h"

#include <algorithm>
#include <charconv>

#include "numbers.h"
#include "velora.h"

namespace setrank {

using namespace velora;

namespace {

// Reads the numbers of any text, as sort_itms describes.
void read_items(std::string_view str, std::vector<std::uint32_t>& items) {
  items.clear();
  size_t i = 0;
  for (;;) {
    while (i < str.size() && is_space(str[i])) ++i;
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

}  // namespace

char* write_sorted_items(std::string_view key, bool json,
                         std::vector<std::uint32_t>& scratch, char* out) {
  // The rewritten key is never longer than the key read: an item is never
  // written with more digits than it was read with.
  char* const room_end = out + key.size();
  read_key_items(key, scratch);
  sort_items(scratch);
  const char sep = json ? '_' : ' ';
  for (size_t i = 0; i < scratch.size(); ++i) {
    if (i) *out++ = sep;
    out = std::to_chars(out, room_end, scratch[i]).ptr;
  }
  return out;
}

std::string sort_itms(const std::string& str, const std::string_view& sep) {
  std::vector<std::uint32_t> items;
  read_items(str, items);
  std::sort(items.begin(), items.end());
  return write_container(items.begin(), items.end(), sep);
}

}  // namespace setrank
