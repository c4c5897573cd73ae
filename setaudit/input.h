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

  bool match(std::string_view line, velora::LineMatch& m) const {
    return json_ ? velora::JSONFIre.match(line, m) : velora::FIre.match(line, m);
  }

  // Appends the key of the matched line in JSON form to `out`: a JSON key as
  // it stands; the items of a plain line without the final space and with
  // "_" for the other spaces; "*" for a plain line without items.
  void append_key(const velora::LineMatch& m, std::string& out) const {
    if (json_) {
      out.append(m.g1);
    } else if (m.g1.empty()) {
      out += '*';
    } else {
      const size_t at = out.size();
      const size_t n = m.g1.size() - 1;
      out.resize(at + n);
      copy_spaces_to_underscores(m.g1.data(), out.data() + at, n);
    }
  }

  // Copies `src[0, n)`, which holds only digits and spaces, to `dst` with
  // every space replaced by "_". Eight bytes at a time, read from the source
  // so that no load waits on a store just made: bit 4 is set in every digit
  // and clear in a space, and a space (0x20) xor 0x7f is "_" (0x5f).
  static void copy_spaces_to_underscores(const char* src, char* dst, size_t n) {
    constexpr uint64_t kBit4 = 0x1010101010101010ULL;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, src + i, 8);
      w ^= ((~w & kBit4) >> 4) * 0x7f;
      std::memcpy(dst + i, &w, 8);
    }
    for (; i < n; ++i) dst[i] = src[i] == ' ' ? '_' : src[i];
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
