// setmine's command lines that the parser refuses, and its message for
// each: the one table of them. command_line_test.cc checks them against the
// parser, cli_test.cc that each reaches the program's standard error with
// status 1 and nothing written.
#pragma once

#include <string>
#include <vector>

namespace setmine_test {

// Ends the messages for a wrong operand count and for an unknown option; the other refusals in the
// table stand without it. The leading "; " lets it be appended straight to the message. Keep it
// defined above kParseErrors, whose initializer copies it: these are dynamically initialized
// strings, and definition order is what makes this one ready first.
inline const std::string kUsage =
    "; usage: setmine [-hj] [-s SIZE -e EPSILON [-r SEED] [-w SAMPLEFILE]] THETA TRANSFILE";

// The refusal of THETA or EPSILON `text`.
inline std::string not_unit_decimal(const std::string& name, const std::string& text) {
  // One wording covers a bad form, zero, and a value above 1. The argument is quoted exactly as
  // typed, so "0.000" must come back as '0.000' and not as a normalized 0.
  return "Error: " + name +
         " is not a decimal in (0, 1] (digits, optionally a point and at most 18 significant "
         "digits after it): '" + text + "'";
}

// The bound is 2^32 - 1, the largest uint32_t. Zero is refused along with signs and fractions, so
// "0", "-3" and "1.5" share this message.
inline std::string not_size(const std::string& text) {
  return "Error: SIZE is not a positive integer up to 4294967295: '" + text + "'";
}

// Both ends of the range are accepted values: unlike SIZE, zero is allowed here, and 4097 is the
// first count refused.
inline std::string not_threads(const std::string& text) {
  return "Error: -t N is not an integer from 0 to 4096: '" + text + "'";
}

// The bound is 2^64 - 1. A value of 2^64 or a negative one has to be refused with this text, not
// wrapped into some other seed.
inline std::string not_seed(const std::string& text) {
  return "Error: SEED is not an integer from 0 to 18446744073709551615: '" + text + "'";
}

// One refused command line. The table fills these by position, so the order of the fields matters.
struct ParseErrorCase {
  // Shown in the trace when a case fails, so a distinct name is what leads back to the row.
  const char* name;
  std::vector<std::string> args;  // after the program name; files "t", "s"
  // Compared for equality with the exception's what(), so it needs the "Error: " prefix and the
  // exact punctuation.
  std::string message;            // without its line end
};

// Some rows also fix which check comes first. "-q" before "-h" is still an error, and with both
// "-t x" and THETA "0" wrong the message is about THETA. A row added with two faults therefore
// states an order too. Other rows sit on a boundary: EPSILON 0.2 with THETA 0.1 is refused because
// 0.2 / 2 equals 0.1 and must be below it, and the thread count 2^64 + 1 would pass as 1 if it
// wrapped in 64 bits. The "--" before "-0.5" makes it an operand, not options.
inline const std::vector<ParseErrorCase> kParseErrors = {
    {"no operand", {}, "Error: expected 2 arguments (THETA TRANSFILE), got 0" + kUsage},
    {"one operand", {"0.5"}, "Error: expected 2 arguments (THETA TRANSFILE), got 1" + kUsage},
    {"three operands", {"0.1", "a", "b"},
     "Error: expected 2 arguments (THETA TRANSFILE), got 3" + kUsage},
    {"unknown option", {"-q", "0.1", "t"}, "Error: unknown option '-q'" + kUsage},
    {"unknown option x", {"-x", "0.5", "t"}, "Error: unknown option '-x'" + kUsage},
    {"unknown option before -h", {"-q", "-h"}, "Error: unknown option '-q'" + kUsage},
    {"unknown option x before -h", {"-x", "-h"}, "Error: unknown option '-x'" + kUsage},
    {"missing option argument", {"0.1", "t", "-s"}, "Error: option -s needs an argument"},
    {"epsilon without its argument", {"0.5", "t", "-e"}, "Error: option -e needs an argument"},
    {"exponent", {"5e-2", "t"}, not_unit_decimal("THETA", "5e-2")},
    {"theta zero", {"0.000", "t"}, not_unit_decimal("THETA", "0.000")},
    {"theta zero without a point", {"0", "t"}, not_unit_decimal("THETA", "0")},
    {"theta above one", {"1.5", "t"}, not_unit_decimal("THETA", "1.5")},
    {"theta just above one", {"1.01", "t"}, not_unit_decimal("THETA", "1.01")},
    {"theta without integer part", {".5", "t"}, not_unit_decimal("THETA", ".5")},
    {"theta negative", {"--", "-0.5", "t"}, not_unit_decimal("THETA", "-0.5")},
    {"size without epsilon", {"-s", "5", "0.1", "t"}, "Error: -s SIZE and -e EPSILON go together"},
    {"size without epsilon at theta 0.5", {"-s", "4", "0.5", "t"},
     "Error: -s SIZE and -e EPSILON go together"},
    {"epsilon without size", {"-e", "0.1", "0.1", "t"}, "Error: -s SIZE and -e EPSILON go together"},
    {"seed without sample", {"-r", "3", "0.1", "t"}, "Error: -r and -w need -s SIZE and -e EPSILON"},
    {"seed 4 without sample", {"-r", "4", "0.5", "t"}, "Error: -r and -w need -s SIZE and -e EPSILON"},
    {"sample file without sample", {"-w", "s", "0.1", "t"},
     "Error: -r and -w need -s SIZE and -e EPSILON"},
    {"size zero", {"-s", "0", "-e", "0.1", "0.5", "t"}, not_size("0")},
    {"size negative", {"-s", "-3", "-e", "0.1", "0.5", "t"}, not_size("-3")},
    {"size minus two", {"-s", "-2", "-e", "0.1", "0.5", "t"}, not_size("-2")},
    {"size beyond 32 bits", {"-s", "4294967296", "-e", "0.1", "0.5", "t"}, not_size("4294967296")},
    {"size with a fraction", {"-s", "1.5", "-e", "0.1", "0.5", "t"}, not_size("1.5")},
    {"epsilon above one", {"-s", "5", "-e", "2", "0.5", "t"}, not_unit_decimal("EPSILON", "2")},
    {"epsilon in exponent form", {"-s", "5", "-e", "1e-3", "0.5", "t"},
     not_unit_decimal("EPSILON", "1e-3")},
    {"epsilon not a number", {"-s", "4", "-e", "x", "0.5", "t"}, not_unit_decimal("EPSILON", "x")},
    {"half epsilon equal to theta", {"-s", "5", "-e", "0.2", "0.1", "t"},
     "Error: EPSILON / 2 is not below THETA: EPSILON '0.2', THETA '0.1'"},
    {"half epsilon equal to theta 0.25", {"-s", "4", "-e", "0.5", "0.25", "t"},
     "Error: EPSILON / 2 is not below THETA: EPSILON '0.5', THETA '0.25'"},
    {"half epsilon above theta", {"-s", "5", "-e", "0.5", "0.01", "t"},
     "Error: EPSILON / 2 is not below THETA: EPSILON '0.5', THETA '0.01'"},
    {"seed negative", {"-s", "5", "-e", "0.1", "-r", "-1", "0.5", "t"}, not_seed("-1")},
    {"seed beyond 64 bits", {"-s", "5", "-e", "0.1", "-r", "18446744073709551616", "0.5", "t"},
     not_seed("18446744073709551616")},
    {"seed not a number", {"-s", "4", "-e", "0.1", "-r", "x", "0.5", "t"}, not_seed("x")},
    {"empty sample file name", {"-s", "5", "-e", "0.1", "-w", "", "0.5", "t"},
     "Error: SAMPLEFILE is empty"},
    {"threads without their argument", {"0.5", "t", "-t"}, "Error: option -t needs an argument"},
    {"threads not a number", {"-t", "x", "0.5", "t"}, not_threads("x")},
    {"threads empty", {"-t", "", "0.5", "t"}, not_threads("")},
    {"threads negative", {"-t", "-1", "0.5", "t"}, not_threads("-1")},
    {"threads with a sign", {"-t", "+2", "0.5", "t"}, not_threads("+2")},
    {"threads with a fraction", {"-t", "1.5", "0.5", "t"}, not_threads("1.5")},
    {"threads beyond the most", {"-t", "4097", "0.5", "t"}, not_threads("4097")},
    {"threads beyond 64 bits", {"-t", "18446744073709551617", "0.5", "t"},
     not_threads("18446744073709551617")},
    {"threads checked after the operands", {"-t", "x", "0", "t"}, not_unit_decimal("THETA", "0")},
};

}  // namespace setmine_test
