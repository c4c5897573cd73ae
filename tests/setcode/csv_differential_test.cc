// The CSV reader against python's csv module (strict mode) on generated
// tables with every quoting case: quoted fields holding the delimiter,
// doubled quotes and line breaks of the three kinds, quotes inside
// unquoted fields, empty and blank fields, multi-byte characters, empty
// lines, the three line ends; and faults: a quote left open, text after a
// closing quote, invalid UTF-8. Both must read the same rows or both
// refuse the file. Skipped when python3 is missing.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "csv_reader.h"
#include "errors.h"
#include "run_program.h"
#include "test_text.h"

namespace {

std::string hex(std::string_view s) {
  static const char kDigits[] = "0123456789abcdef";
  std::string h;
  for (unsigned char c : s) {
    h += kDigits[c >> 4];
    h += kDigits[c & 15];
  }
  return h;
}

// What the reader makes of the file, in the reference script's form.
std::string ours(const std::string& path, char delimiter) {
  std::string out;
  try {
    setcode::CsvReader r(path, delimiter, true);
    setcode::Row row;
    while (r.next(row)) {
      for (size_t i = 0; i < row.fields.size(); ++i) {
        if (i) out += ',';
        out += hex(row.fields[i]);
      }
      out += "\n";
    }
  } catch (const setcode::Error&) {
    return "ERROR\n";
  }
  return out;
}

std::string field(std::mt19937& gen, char delimiter) {
  static const std::vector<std::string> kPieces = {
      "a", "bc", "7", "-1.5", " ", "\"", "\n", "\r", "\r\n", "\xc3\xa9", "\xe2\x82\xac",
      "\xf0\x9f\x8c\xb1", "x y", "?", "\t"};
  std::string f;
  const int n = static_cast<int>(gen() % 4);
  for (int i = 0; i < n; ++i)
    f += gen() % 6 == 0 ? std::string(1, delimiter) : kPieces[gen() % kPieces.size()];
  const bool must_quote = f.find_first_of(std::string("\"\r\n") + delimiter) != std::string::npos;
  // A field without those bytes may still be quoted; one that needs quotes
  // but has its quotes only inside (not first) may go bare when it holds no
  // delimiter or line break.
  const bool bare_quote = must_quote && f[0] != '"' &&
                          f.find_first_of(std::string("\r\n") + delimiter) == std::string::npos;
  if ((!must_quote && gen() % 3) || (bare_quote && gen() % 2)) return f;
  std::string q = "\"";
  for (char c : f) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string table(std::mt19937& gen, char delimiter) {
  static const char* kEnds[] = {"\n", "\r\n", "\r"};
  const int columns = 1 + static_cast<int>(gen() % 4), rows = static_cast<int>(gen() % 6);
  std::string t;
  for (int r = 0; r <= rows; ++r) {
    if (gen() % 8 == 0) t += kEnds[gen() % 3];  // an empty line
    std::string row;
    for (int c = 0; c < columns; ++c) {
      if (c) row += delimiter;
      row += field(gen, delimiter);
    }
    // A row of one empty unquoted field would be an empty line.
    t += row.empty() ? "\"\"" : row;
    if (r < rows || gen() % 2) t += kEnds[gen() % 3];
  }
  switch (gen() % 10) {
    case 0: t += "\"open"; break;                                   // never closed
    case 1: t += "\"x\"y" + std::string(kEnds[gen() % 3]); break;   // text after the quote
    case 2: {  // invalid UTF-8
      const size_t at = gen() % (t.size() + 1);
      t = t.substr(0, at) + '\xff' + t.substr(at);
      break;
    }
    default: break;
  }
  return t;
}

TEST(CsvDifferential, ReadsWhatPythonsCsvModuleReads) {
  if (testsupport::run_program("/bin/sh", {"-c", "command -v python3"}).status != 0)
    GTEST_SKIP() << "python3 is not installed: the differential test of the CSV reader needs it";
  for (char delimiter : {',', ';', '\t'}) {
    SCOPED_TRACE(testsupport::readable(std::string(1, delimiter)));
    std::mt19937 gen(static_cast<unsigned>(delimiter));
    // python3 as the shell finds it on the PATH.
    std::vector<std::string> args = {"-c", "exec python3 \"$@\"", "python3", SETCODE_CSV_REFERENCE,
                                     std::string(1, delimiter)};
    std::vector<std::string> texts;
    for (int k = 0; k < 400; ++k) {
      texts.push_back(table(gen, delimiter));
      args.push_back(testsupport::write_temp_file(texts.back(), "csv"));
    }
    const auto r = testsupport::run_program("/bin/sh", args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line, expected;
    std::vector<std::string> blocks;
    while (std::getline(in, line)) {
      if (line.rfind("FILE ", 0) == 0) {
        blocks.emplace_back();
        continue;
      }
      blocks.back() += line + "\n";
    }
    ASSERT_EQ(blocks.size(), texts.size());
    int refused = 0;
    for (size_t k = 0; k < texts.size(); ++k) {
      refused += blocks[k] == "ERROR\n";
      ASSERT_EQ(ours(args[k + 5], delimiter), blocks[k]) << testsupport::readable(texts[k]);
    }
    // Both kinds of file were tried.
    EXPECT_GT(refused, 20);
    EXPECT_LT(refused, 200);
  }
}

}  // namespace
