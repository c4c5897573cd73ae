// What the two readers share: the itemset grammar of a collection, the
// normalised key of an itemset line, the input error and the progress log.
#pragma once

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
      out.append(m.g1.data(), m.g1.size() - 1);
      for (size_t i = at; i < out.size(); ++i)
        if (out[i] == ' ') out[i] = '_';
    }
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
