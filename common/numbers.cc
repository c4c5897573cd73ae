#include "numbers.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace velora {

double parse_real(std::string_view s, bool& range_error) {
  // strtod needs a terminated string; parameter lines are short and rare.
  const std::string text(s);
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  range_error = (errno == ERANGE);
  return v;
}

}  // namespace velora
