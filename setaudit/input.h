// What the two readers share: the itemset grammar of a collection, the
// normalised key of an itemset line, the input error and the progress log.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "output.h"
#include "velora_regex.h"

namespace setaudit {

// A malformed input: the message is the whole error line, without its line
// end. The driver writes it and ends the run with status 1.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The itemset lines of one collection, plain or JSON.
class ItemsetGrammar {
 public:
  explicit ItemsetGrammar(bool json) : json_(json) {}

  bool match(std::string_view line, velora::ItemsetMatch& m) const {
    return json_ ? velora::JSONFIre.match(line, m) : velora::FIre.match(line, m);
  }

  // Bytes of the key of the matched line (see `write_key`).
  size_t key_size(const velora::ItemsetMatch& m) const {
    if (json_) return m.key.size();
    return m.key.empty() ? 1 : m.key.size() - 1;
  }

  // Writes the key of the matched line in JSON form to `dst`, which has room
  // for `key_size(m)` bytes: a JSON key as it stands; the items of a plain
  // line without the final space and with "_" for the other spaces; "*" for
  // a plain line without items. Returns the size.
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

  // Copies `src[0, n)`, which holds only digits and spaces, to `dst` with
  // every space replaced by "_". Eight bytes at a time, read from the source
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

// Progress messages, written to standard error with "-v" only. Each call is
// one write, so every message reaches the terminal at once.
struct Log {
  bool verbose = false;
  void progress(std::string_view text) const {
    if (verbose) velora::write_err(text);
  }
};

}  // namespace setaudit
