// The key normaliser: the itemset lines of one collection, plain or JSON,
// and the normalised key of each line, the one form in which both
// collections are keyed, so that a plain collection can be compared with a
// JSON one. It stands between the matcher and the key table: line reader ->
// matcher -> key normaliser -> table.
//
// The normalised key of a JSON line is its key as it stands ("1_2", "*");
// that of a plain line is its items without the final space and with "_" for
// the other spaces ("1 2 " -> "1_2"), or "*" without items. Items are neither
// reordered nor rewritten: keys compare as exact text.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "velora_regex.h"

namespace setaudit {

// The itemset grammar of one collection: a whole-line match, then the
// normalised key of the matched line.
class ItemsetGrammar {
 public:
  explicit ItemsetGrammar(bool json) : json_(json) {}

  bool match(std::string_view line, velora::ItemsetMatch& m) const {
    return json_ ? velora::JSONFIre.match(line, m) : velora::FIre.match(line, m);
  }

  // The normalised key of a line. REQUIRES: `m` is what `match` of this
  // grammar gave for the line.
  //
  // Bytes of the key (see `write_key`).
  size_t key_size(const velora::ItemsetMatch& m) const {
    if (json_) return m.key.size();
    return m.key.empty() ? 1 : m.key.size() - 1;
  }

  // Writes the normalised key of the matched line to `dst` and returns its
  // size. REQUIRES: room for `key_size(m)` bytes at `dst`.
  size_t write_key(const velora::ItemsetMatch& m, char* dst) const {
    if (json_) {
      std::memcpy(dst, m.key.data(), m.key.size());
      return m.key.size();
    }
    if (m.key.empty()) {
      *dst = '*';
      return 1;
    }
    const size_t n = m.key.size() - 1;
    copy_spaces_to_underscores(m.key.data(), dst, n);
    return n;
  }

  // Appends the key of the matched line to `out`.
  void append_key(const velora::ItemsetMatch& m, std::string& out) const {
    const size_t at = out.size();
    out.resize(at + key_size(m));
    write_key(m, out.data() + at);
  }

  // Copies `src[0, n)` to `dst` with every space replaced by "_".
  // REQUIRES: `src[0, n)` holds only digits and spaces. Eight bytes at a time, read from the source
  // so that no load waits on a store just made: bit 4 is set in every digit
  // and clear in a space, and a space (0x20) xor 0x7f is "_" (0x5f). The
  // last, partial word is done as the word that ends at `n`, overlapping the
  // one before: the bytes written twice get the same value.
  static void copy_spaces_to_underscores(const char* src, char* dst, size_t n) {
    constexpr uint64_t kBit4 = 0x1010101010101010ULL;
    const auto word = [&](size_t i) {
      uint64_t w;
      std::memcpy(&w, src + i, 8);
      w ^= ((~w & kBit4) >> 4) * 0x7f;
      std::memcpy(dst + i, &w, 8);
    };
    if (n < 8) {
      for (size_t i = 0; i < n; ++i) dst[i] = src[i] == ' ' ? '_' : src[i];
      return;
    }
    size_t i = 0;
    for (; i + 8 < n; i += 8) word(i);
    word(n - 8);
  }

 private:
  bool json_;
};

}  // namespace setaudit
