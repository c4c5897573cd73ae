// What setaudit writes on standard error besides its usage text: the one
// error line that ends a failed run, and the progress messages of "-v".
//
// A stage that finds a problem throws an InputError carrying the complete
// line; the driver writes it and ends the run with status 1, before anything
// has gone to standard output.
#pragma once

#include <stdexcept>
#include <string_view>

#include "output.h"

namespace setaudit {

// A malformed or unreadable input: the message is the whole error line,
// without its line end.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Progress messages, written with "-v" only. Each call is one write, so
// every message reaches the terminal at once.
struct Log {
  bool verbose = false;
  void progress(std::string_view text) const {
    if (verbose) velora::write_err(text);
  }
};

}  // namespace setaudit
