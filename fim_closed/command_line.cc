#include "command_line.h"

#include "errors.h"

namespace fim {

std::optional<int64_t> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Magnitude saturates at 2^63, enough to clamp either way.
  constexpr uint64_t kCap = uint64_t{1} << 63;
  uint64_t m = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return std::nullopt;
    if (m > kCap / 10) {
      m = kCap;
    } else {
      m = m * 10 + static_cast<uint64_t>(ch - '0');
      if (m > kCap) m = kCap;
    }
  }
  if (negative) return m >= kCap ? INT64_MIN : -static_cast<int64_t>(m);
  return m >= kCap ? INT64_MAX : static_cast<int64_t>(m);
}

Options parse_command_line(int argc, const char* const* argv) {
  if (argc != 5)
    throw FimError("Error: expected 4 arguments, got " +
                   std::to_string(argc - 1) +
                   "; usage: fim_closed MINSUP MAXSUP OUTFILE TRANSFILE");
  Options o;
  const char* names[2] = {"MINSUP", "MAXSUP"};
  int64_t* values[2] = {&o.min_support, &o.max_support};
  for (int i = 0; i < 2; ++i) {
    const auto v = parse_decimal(argv[i + 1]);
    if (!v)
      throw FimError(std::string("Error: ") + names[i] +
                     " is not a decimal integer: '" + argv[i + 1] + "'");
    *values[i] = *v;
  }
  o.output_path = argv[3];
  o.transactions_path = argv[4];
  return o;
}

}  // namespace fim
