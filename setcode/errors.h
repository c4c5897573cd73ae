// The one failure type of setcode: its text is the whole error line,
// "Error: " included, written by main before the run ends with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace setcode {

struct Error : std::runtime_error {
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace setcode
