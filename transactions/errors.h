// Failure type of the programs that mine a transactions file (fim_closed,
// setmine). Every failure a program reports (bad command line, unreadable
// or malformed transactions file, output that cannot be written) is thrown
// as a FimError carrying the complete one-line message; main prints it on
// standard error and ends with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace fim {

class FimError : public std::runtime_error {
 public:
  explicit FimError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace fim
