// The command lines of fim_closed and what the parser makes of them: the
// one table of its messages. command_line_test.cc checks them against the
// parser, cli_test.cc that each error reaches the program's standard error
// with status 1 and nothing written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_writer.h"

namespace fim_test {

// Starts with "; " because it is joined straight onto the "expected 4 arguments" and "unknown
// option" messages to form one line. A bad value or an option lacking its value gives a message
// without it. kParseCases adds this string to its rows while it is being initialised, so the
// definition has to stay above that table.
inline const std::string kUsage =
    "; usage: fim_closed [-h] [-f tids|items|both] [-l BYTES] MINSUP MAXSUP OUTFILE "
    "TRANSFILE";

// The text is quoted exactly as typed, so a blank, a sign or an empty value stays visible: " 5"
// ends the message with ' 5' and an empty value with ''.
inline std::string not_bytes(const std::string& text) {
  return "Error: BYTES of -l is not a whole decimal number: '" + text + "'";
}

// One message serves both a text that is no number and a number out of range: "all" and "4097" are
// refused in the same words. The 4096 is written out here and again in the rows of kParseCases, so
// a new bound has to be changed in both.
inline std::string not_threads(const std::string& text) {
  return "Error: N of -t is not a whole number of threads from 0 (every available core) to "
         "4096: '" + text + "'";
}

// name is MINSUP or MAXSUP, so a case also proves which of the two operands was refused. A
// fraction needs the percent sign: "1.0" gets this message.
inline std::string not_support(const std::string& name, const std::string& text) {
  return "Error: " + name + " is not a decimal integer or percentage: '" + text + "'";
}

// Kept apart from not_support because the text is a proper percentage, only too long to be held
// exactly. Either bound is enough to refuse it: 33.333333333333333333% has 18 digits after the
// point, and 12345678901234567890% has none there but 20 significant ones.
inline std::string too_many_digits(const std::string& name, const std::string& text) {
  return "Error: " + name +
         " is a percentage with more digits than the exact supports take (at most 17 "
         "digits after the point and 19 significant digits): '" + text + "'";
}

// Arguments after the program name; OUTFILE and TRANSFILE are "o" and "t".
struct ParseCase {
  // Shown by SCOPED_TRACE when a check fails, so each row needs a name that tells it from the
  // others.
  const char* name;
  // The test puts the program name in front of a copy, since the parser expects a full argv.
  std::vector<const char*> args;
  std::string error;  // the message without its line end; empty: parses
  // This field and those below count only for a row that parses. The test skips them once an error
  // is expected, so the rows with an error leave them at their defaults.
  fim::Format format = fim::Format::kTids;
  // MINSUP as typed, before it is made a number: "-4" is expected back as "-4". A row that parses
  // has to give it, because the default is empty.
  const char* min_text = "";
  // The default stands for a command line without -l. Zero is a real limit of no bytes, not a way
  // to switch the limit off, as the row with -l0 shows.
  uint64_t limit = fim::OutputWriter::kNoLimit;
  // One thread is expected when -t is missing. Zero is kept as 0 by the parser; cli::thread_count
  // turns it into a number of cores later.
  int threads = 1;  // -t as given
};

// Rows are filled by position, so one that sets threads must also spell out the limit, if only as
// kNoLimit. An option takes its value from the next argument or from the rest of its own, and that
// value is taken even if it begins with a minus: in "-l -1" the -1 is the refused value, while in
// "-l 007 -1 2 o t" the limit is 7 and -1 is MINSUP. Options end at the first operand, so a late
// "-f" counts as a fifth operand. Too large a byte limit is clamped, but too large a thread count
// is an error.
inline const std::vector<ParseCase> kParseCases = {
    {"four operands", {"1", "2", "o", "t"}, "", fim::Format::kTids, "1"},
    {"negative minimum stays an operand", {"-4", "12", "o", "t"}, "", fim::Format::kTids, "-4"},
    {"format items", {"-f", "items", "1", "2", "o", "t"}, "", fim::Format::kItems, "1"},
    {"format glued to the option", {"-fboth", "1", "2", "o", "t"}, "", fim::Format::kBoth, "1"},
    {"explicit tids", {"-f", "tids", "1", "2", "o", "t"}, "", fim::Format::kTids, "1"},
    {"option then negative operand", {"-f", "items", "-1", "2", "o", "t"}, "",
     fim::Format::kItems, "-1"},
    {"double dash ends the options", {"--", "1", "2", "o", "t"}, "", fim::Format::kTids, "1"},
    {"standard output", {"1", "2", "-", "t"}, "", fim::Format::kTids, "1"},
    {"an option after the operands is an operand", {"1", "2", "o", "t", "-f"},
     "Error: expected 4 arguments, got 5" + kUsage},
    {"five operands", {"1", "2", "o", "t", "x"}, "Error: expected 4 arguments, got 5" + kUsage},
    {"no operands", {}, "Error: expected 4 arguments, got 0" + kUsage},
    {"three operands", {"-f", "items", "1", "2", "o"},
     "Error: expected 4 arguments, got 3" + kUsage},
    {"three operands and no option", {"1", "2", "o"}, "Error: expected 4 arguments, got 3" + kUsage},
    {"unknown option", {"-x", "1", "2", "o", "t"}, "Error: unknown option '-x'" + kUsage},
    {"unknown option q", {"-q", "1", "2", "o", "t"}, "Error: unknown option '-q'" + kUsage},
    {"unknown format", {"-f", "sets", "1", "2", "o", "t"},
     "Error: unknown output format 'sets' (tids, items or both)"},
    {"unknown format json", {"-f", "json", "1", "2", "o", "t"},
     "Error: unknown output format 'json' (tids, items or both)"},
    {"format without its value", {"-f"}, "Error: option -f needs an argument"},
    {"byte limit", {"-l", "1000", "1", "2", "o", "t"}, "", fim::Format::kTids, "1", 1000},
    {"byte limit zero, glued, with a format", {"-l0", "-f", "items", "1", "2", "o", "t"}, "",
     fim::Format::kItems, "1", 0},
    {"byte limit then negative operand", {"-l", "007", "-1", "2", "o", "t"}, "",
     fim::Format::kTids, "-1", 7},
    {"byte limit beyond 64 bits is clamped", {"-l", "99999999999999999999999", "1", "2", "o",
     "t"}, "", fim::Format::kTids, "1", UINT64_MAX},
    {"byte limit not a number", {"-l", "abc", "1", "2", "o", "t"},
     not_bytes("abc")},
    {"byte limit negative", {"-l", "-1", "1", "2", "o", "t"},
     not_bytes("-1")},
    {"byte limit with an exponent", {"-l", "1e3", "1", "2", "o", "t"},
     not_bytes("1e3")},
    {"byte limit with a sign", {"-l+5", "1", "2", "o", "t"},
     not_bytes("+5")},
    {"byte limit with a fraction", {"-l", "1.5", "1", "2", "o", "t"},
     not_bytes("1.5")},
    {"byte limit with a blank", {"-l", " 5", "1", "2", "o", "t"},
     not_bytes(" 5")},
    {"byte limit empty", {"-l", "", "1", "2", "o", "t"},
     not_bytes("")},
    {"byte limit without its value", {"-l"}, "Error: option -l needs an argument"},
    {"threads", {"-t", "4", "1", "2", "o", "t"}, "", fim::Format::kTids, "1",
     fim::OutputWriter::kNoLimit, 4},
    {"threads zero, glued, with a format and a limit", {"-t0", "-f", "both", "-l", "9", "1", "2",
     "o", "t"}, "", fim::Format::kBoth, "1", 9, 0},
    {"threads at most", {"-t", "04096", "-3", "2", "o", "t"}, "", fim::Format::kTids, "-3",
     fim::OutputWriter::kNoLimit, 4096},
    {"threads beyond the most", {"-t", "4097", "1", "2", "o", "t"}, not_threads("4097")},
    {"threads beyond 64 bits", {"-t", "99999999999999999999", "1", "2", "o", "t"},
     not_threads("99999999999999999999")},
    {"threads negative", {"-t", "-1", "1", "2", "o", "t"}, not_threads("-1")},
    {"threads with a sign", {"-t+2", "1", "2", "o", "t"}, not_threads("+2")},
    {"threads with a fraction", {"-t", "1.5", "1", "2", "o", "t"}, not_threads("1.5")},
    {"threads a word", {"-t", "all", "1", "2", "o", "t"}, not_threads("all")},
    {"threads empty", {"-t", "", "1", "2", "o", "t"}, not_threads("")},
    {"threads without its value", {"-t"}, "Error: option -t needs an argument"},
    {"minimum not a number", {"x1", "2", "o", "t"},
     not_support("MINSUP", "x1")},
    {"minimum with a fraction", {"1.0", "2", "o", "t"},
     not_support("MINSUP", "1.0")},
    {"maximum empty", {"1", "", "o", "t"},
     not_support("MAXSUP", "")},
    {"maximum with a fraction", {"1", "2.0", "o", "t"},
     not_support("MAXSUP", "2.0")},
    {"maximum a word", {"1", "ten", "o", "t"},
     not_support("MAXSUP", "ten")},
    {"percentage with 18 digits after the point", {"33.333333333333333333%", "2", "o", "t"},
     too_many_digits("MINSUP", "33.333333333333333333%")},
    {"percentage with 18 digits after the point, percentage maximum",
     {"33.333333333333333333%", "100%", "o", "t"}, too_many_digits("MINSUP", "33.333333333333333333%")},
    {"percentage with 20 significant digits", {"1", "12345678901234567890%", "o", "t"},
     too_many_digits("MAXSUP", "12345678901234567890%")},
};

// The support range of a command line over n transactions: "MIN..MAX",
// or the message of a MINSUP above MAXSUP.
struct RangeCase {
  const char* name;
  // These have to pass the parser: the test parses them outside its try block, so an error there
  // would escape instead of being compared with result.
  std::vector<const char*> args;
  // Only percentages depend on it; plain integers are taken as they are, even above it.
  uint32_t n;
  // Both outcomes share one string, so a single comparison covers the range and the message alike.
  std::string result;
};

// MINSUP is rounded up and MAXSUP down: 50% of 9 is 4.5 and gives 5, while 60% and 40% of 2 are
// 1.2 and 0.8 and give 2 and 0. The message adds the resolved support only for percentages, where
// the typed text alone would not show why the range is refused.
inline const std::vector<RangeCase> kRangeCases = {
    {"minimum above maximum", {"3", "2", "o", "t"}, 10, "Error: MINSUP '3' is above MAXSUP '2'"},
    {"minimum one above maximum", {"2", "1", "o", "t"}, 2, "Error: MINSUP '2' is above MAXSUP '1'"},
    {"equal", {"2", "2", "o", "t"}, 10, "2..2"},
    {"negative minimum", {"-7", "3", "o", "t"}, 10, "-7..3"},
    {"percentages", {"50%", "100%", "o", "t"}, 9, "5..9"},
    // 10.5% of 10 is 1.05: MINSUP 2, MAXSUP 1.
    {"one percentage rounded both ways", {"10.5%", "10.5%", "o", "t"}, 10,
     "Error: MINSUP '10.5%' (support 2) is above MAXSUP '10.5%' (support 1)"},
    {"percentages cross", {"60%", "40%", "o", "t"}, 2,
     "Error: MINSUP '60%' (support 2) is above MAXSUP '40%' (support 0)"},
    // Above the transaction count is no error: the range is just empty.
    {"above the transaction count", {"20", "30", "o", "t"}, 10, "20..30"},
};

}  // namespace fim_test
