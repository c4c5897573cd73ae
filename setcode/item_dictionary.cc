/*
 * Gives names dense numbers, writes the numbered names and the transactions, and reads a names
 * file back. A name goes through hash() and probe() to a slot holding its index; its bytes lie in
 * arena_, between two neighbouring entries of starts_. Item numbers are these indices plus 1. An
 * insertion may move arena_, so views from key() or name() must not be kept across one.
 */
#include "item_dictionary.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "errors.h"
#include "line_reader.h"
#include "name_text.h"
#include "number_args.h"

namespace setcode {

// The slot count must be a power of two, since probe() wraps with & mask_; grow() keeps it so by
// doubling.
StringTable::StringTable() : slots_(64), mask_(63) {}

uint64_t StringTable::hash(std::string_view key) {
  // 8 bytes at a time, multiply and fold: fast for the short texts of table
  // cells, and well spread in the low bits the table indexes by.
  uint64_t h = 0x9E3779B97F4A7C15ull ^ key.size();
  const char* p = key.data();
  size_t n = key.size();
  auto mix = [&h](uint64_t v) {
    const unsigned __int128 m = static_cast<unsigned __int128>(h ^ v) * 0xD6E8FEB86659FD93ull;
    h = static_cast<uint64_t>(m) ^ static_cast<uint64_t>(m >> 64);
  };
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    mix(v);
  }
  // The last 1 to 7 bytes are padded with zeros. Keys that differ only in trailing zero bytes
  // still start from different values of h, which takes in the length.
  if (n) {
    uint64_t v = 0;
    std::memcpy(&v, p, n);
    mix(v);
  }
  mix(0x5851F42D4C957F2Dull);
  return h;
}

uint32_t StringTable::insert(std::string_view key, bool* inserted) {
  const uint64_t h = hash(key);
  size_t i = probe(key, h);
  if (slots_[i].index != kAbsent) {
    if (inserted) *inserted = false;
    return slots_[i].index;
  }
  const uint32_t index = size();
  arena_.append(key);
  starts_.push_back(arena_.size());
  slots_[i] = Slot{tag(h), index};
  if (inserted) *inserted = true;
  // At most half of the slots are in use, so the search in probe() always meets an empty one and
  // ends. With 64 slots, the 33rd key (66 > 64) triggers the growth.
  if (static_cast<size_t>(size()) * 2 > slots_.size()) grow();
  return index;
}

void StringTable::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.index == kAbsent) continue;
    // Hashed again because a slot keeps only the high half, while the low bits give the place. The
    // keys are distinct, so none are compared.
    size_t i = hash(key(s.index)) & mask_;
    while (slots_[i].index != kAbsent) i = (i + 1) & mask_;
    slots_[i] = s;
  }
}

void ItemDictionary::write(velora::OutputBuffer& out) const {
  std::string line;
  line.append(kItemsHeader).append("\n");
  for (uint32_t number = 1; number <= size(); ++number) {
    char digits[16];
    line.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
    line += '\t';
    append_name(line, name(number));
    line += '\n';
    if (line.size() >= 1 << 16) {
      out.put(line);
      line.clear();
    }
  }
  out.put(line);
}

bool put_transaction(velora::OutputBuffer& dat, const std::vector<uint32_t>& sorted) {
  // Each number takes up to 10 digits and a space, and the line end one byte more. An empty list
  // writes the line end alone.
  char* out = dat.room(sorted.size() * 11 + 1);
  for (size_t k = 0; k < sorted.size(); ++k) {
    if (k) *out++ = ' ';
    out = std::to_chars(out, out + 10, sorted[k]).ptr;
  }
  *out++ = '\n';
  dat.commit(out);
  return dat.ok();
}

ItemNames read_items(const std::string& path) {
  velora::LineReader in;
  if (!in.open(path))
    throw Error("Error: can't open the items file '" + path + "': " + std::strerror(errno));
  ItemNames items;
  std::string_view line;
  uint64_t line_number = 0;
  auto bad = [&](const std::string& what) {
    return Error("Error: " + path + ", line " + std::to_string(line_number) + ": " + what);
  };
  std::string name;
  while (in.next(line)) {
    ++line_number;
    if (line_number == 1) {
      if (line != kItemsHeader)
        throw bad("not an items file of setcode (its first line is not \"item<TAB>name\")");
      continue;
    }
    const size_t tab = line.find('\t');
    numarg::Whole w;
    if (tab == std::string_view::npos || !numarg::parse_whole(line.substr(0, tab), false, &w) ||
        w.overflow || w.magnitude == 0 || w.magnitude > UINT32_MAX)
      throw bad("expected an item number from 1 to 4294967295, a tab and a name");
    const std::string_view text = line.substr(tab + 1);
    // A bare name with a blank in it is refused, as read_name() stops at the blank. Empty text
    // needs its own test: 0 bytes read would equal its size.
    if (read_name(text, name) != text.size() || text.empty())
      throw bad("the name is not one name as setcode writes it");
    if (!items.emplace(w.magnitude, name).second)
      throw bad("item " + std::to_string(w.magnitude) + " is given twice");
  }
  // The loop also ends on a read error, so this comes before the names are taken as complete.
  if (in.failed()) throw Error("Error: can't read the items file '" + path + "'");
  if (line_number == 0) throw Error("Error: the items file '" + path + "' is empty");
  return items;
}

}  // namespace setcode
