// setrank: puts a collection of frequent itemsets into normal form.
//
// Lines before the itemset block and after it pass through unchanged; the
// block's keys are rewritten with their items ascending and the itemsets are
// sorted by decreasing support, shorter keys first among equal supports.
// Standard output is gathered into writes of 1 MB and flushed before every
// message on standard error and at the end, so the two keep their order in a
// file they share.
// Every failure is one line on standard error and status 1; running out of
// memory is one ("Error: out of memory."), not an abort, and so is a read
// error, which is never taken for the end of the file. --help and --version
// write the usage and the version to standard output.
// A line that would be an itemset line but for a final carriage return (a
// file with CRLF line ends) is passed through like any other line, with one
// warning on standard error for the first such line where the block starts
// or ends, written just before the line itself.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "command_line.h"
#include "itemset_list.h"
#include "line_reader.h"
#include "numbers.h"
#include "output.h"
#include "sort_itms.h"
#include "velora.h"
#include "velora_regex.h"

namespace setrank {

using namespace velora;
namespace {

// What an output itemset line is made of in one form: `around_itms` before
// and after the key, `open_supp` between key and support, `close_supp`
// after the support, `comma` after every itemset line but the last, `sep`
// between the items of a key.
template <bool json>
struct Pieces;
template <>
struct Pieces<false> {
  static constexpr std::string_view around_itms = "", open_supp = "(",
                                    close_supp = ")", comma = "", sep = " ";
};
template <>
struct Pieces<true> {
  static constexpr std::string_view around_itms = "\"", open_supp = ": ",
                                    close_supp = "", comma = ",", sep = "_";
};

// Standard output of the run, once it is set up; null before.
OutputBuffer* stdout_buffer = nullptr;

constexpr std::string_view kWriteError = "Error: can't write to standard output.";

// Ends the run with `message`, after the output that came before it; if that
// output can't be written, its write error is the message, as it came first.
[[noreturn]] void fail(std::string_view message) {
  if (OutputBuffer* out = std::exchange(stdout_buffer, nullptr); out && !out->flush())
    message = kWriteError;
  write_err(message);
  write_err("\n");
  std::exit(1);
}

// Writes `text` to standard error after the output before it.
void message(std::string_view text) {
  if (stdout_buffer && !stdout_buffer->flush()) fail(kWriteError);
  write_err(text);
}

// Writes one line to standard output, or ends the run if it can't.
void out_line(OutputBuffer& out, std::string_view line) {
  if (!out.put(line) || !out.put("\n")) fail(kWriteError);
}

// The next line of the input, false at its end. A read error ends the run:
// the line the reader returns with it may be cut short.
bool next_line(LineReader& in, std::string_view& line) {
  const bool more = in.next(line);
  if (in.failed()) fail("Error: can't read the fis file.");
  return more;
}

// Whether `line` would be an itemset line of `matcher` without its final
// carriage return.
template <typename Matcher>
bool itemset_but_for_cr(const Matcher& matcher, std::string_view line) {
  ItemsetMatch m;
  return !line.empty() && line.back() == '\r' &&
         matcher.match(line.substr(0, line.size() - 1), m);
}

void warn_carriage_return(const std::string& path, std::uint64_t line_number) {
  message("Warning: line " + std::to_string(line_number) + " of the fis file " + path +
            " ends in a carriage return, so it is not read as an itemset line and "
            "passes through unsorted; remove the carriage returns first.\n");
}

template <bool json, typename Matcher>
int run(LineReader& in, const std::string& path, const Matcher& matcher, bool verbose,
        OutputBuffer& out) {
  using p = Pieces<json>;
  std::string_view line;
  ItemsetMatch m;
  // Warns about the first line, if any, that is no itemset line only
  // because of its final carriage return: in the preamble (the block would
  // have started there) or as the line that ends the block.
  bool warned = false;
  auto check_cr = [&](std::uint64_t line_number) {
    if (!warned && itemset_but_for_cr(matcher, line)) {
      warn_carriage_return(path, line_number);
      warned = true;
    }
  };

  // Preamble: copied until the first itemset line.
  bool more = false;
  std::uint64_t preamble_lines = 0;
  while ((more = next_line(in, line)) && !matcher.match(line, m)) {
    check_cr(++preamble_lines);
    out_line(out, line);
  }

  // Block: every itemset line up to the first other line.
  ItemsetList list;
  list.reserve(in.size_hint());
  std::vector<std::uint32_t> scratch;
  while (more) {
    // A rewritten key is never longer than the key read, plus the plain
    // form's final space.
    char* key = list.key_space(m.key.size() + 1);
    char* end = key;
    if (json) {
      // "*" is the empty itemset; it is kept as the empty key (length 0).
      if (m.key != "*") end = write_sorted_items(m.key, true, scratch, key);
    } else if (!m.key.empty()) {
      end = write_sorted_items(m.key, false, scratch, key);
      *end++ = p::sep[0];
    }
    list.add(end, parse_digits(m.support, line.data()));
    more = next_line(in, line);
    if (!more || !matcher.match(line, m)) break;
  }

  if (verbose) message("Found " + std::to_string(list.size()) + " itemsets\n");
  if (list.size() != 0) {
    if (verbose) message("Sorting...");
    list.sort();
    if (verbose) message("done\n");
    // Each line is assembled in the output buffer; the pieces around the
    // key take less than 64 bytes.
    size_t left = list.size();
    list.for_each([&](std::string_view key, count supp) {
      char* o = out.room(key.size() + 64);
      auto put = [&o](std::string_view piece) {
        std::memcpy(o, piece.data(), piece.size());
        o += piece.size();
      };
      put(p::around_itms);
      if (json && key.empty()) *o++ = '*';
      else put(key);
      put(p::around_itms);
      put(p::open_supp);
      o = std::to_chars(o, o + 20, supp).ptr;
      put(p::close_supp);
      if (--left != 0) put(p::comma);
      *o++ = '\n';
      out.commit(o);
      if (!out.ok()) fail(kWriteError);
    });
  }

  // Tail: the line that ended the block and everything after it.
  if (more) {
    check_cr(preamble_lines + list.size() + 1);
    do out_line(out, line);
    while (next_line(in, line));
  }
  if (!out.flush()) fail(kWriteError);
  return 0;
}

}  // namespace
}  // namespace setrank

int main(int argc, char** argv) {
  using namespace setrank;
  const std::string name = argc > 0 ? argv[0] : "setrank";
  setrank::Options o;
  const setrank::Parsed parsed = setrank::parse_command_line(argc, argv, &o);
  switch (parsed) {
    case setrank::Parsed::kRun: break;
    case setrank::Parsed::kShortHelp: write_err(setrank::usage(name)); return 0;
    case setrank::Parsed::kLongHelp:
    case setrank::Parsed::kVersion:
      if (!write_all(1, parsed == setrank::Parsed::kLongHelp ? setrank::long_usage(name)
                                                             : "setrank " TOOLKIT_VERSION "\n"))
        fail(kWriteError);
      return 0;
    case setrank::Parsed::kWrongOption: fail("Error: wrong option.");
    case setrank::Parsed::kWrongArgCount: fail("Error: wrong number of arguments");
  }
  const bool json = o.json, verbose = o.verbose;
  // Outlives the try block: running out of memory still writes the output
  // that came before.
  std::unique_ptr<OutputBuffer> out;
  try {
    LineReader in;
    if (!in.open(o.path)) fail("Error: can't open the fis file.");
    if (verbose)
      write_err(json ? "Looking for itemsets in JSON input...\n"
                     : "Looking for itemsets in plaintext input...\n");
    const std::string path = o.path;
    out = std::make_unique<OutputBuffer>(1);
    stdout_buffer = out.get();
    return json ? run<true>(in, path, JSONFIre, verbose, *out)
                : run<false>(in, path, FIre, verbose, *out);
  } catch (const std::bad_alloc&) {
    // The block, or a line of it, does not fit in memory.
    fail("Error: out of memory.");
  }
}
