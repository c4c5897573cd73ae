// setrank: puts a collection of frequent itemsets into normal form.
//
// Lines before the itemset block and after it pass through unchanged; the
// block's keys are rewritten with their items ascending and the itemsets are
// sorted by decreasing support, shorter keys first among equal supports.
// Every output line is written with one write call, so it is flushed at once.
// Every failure is one line on standard error and status 1; running out of
// memory is one ("Error: out of memory."), not an abort, and so is a read
// error, which is never taken for the end of the file.
// A line that would be an itemset line but for a final carriage return (a
// file with CRLF line ends) is passed through like any other line, with one
// warning on standard error for the first such line where the block starts
// or ends, written just before the line itself.
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "itemset_list.h"
#include "line_reader.h"
#include "numbers.h"
#include "output.h"
#include "sort_itms.h"
#include "velora.h"
#include "velora_regex.h"

namespace velora {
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

void usage(const std::string& name) {
  write_err(name + ": sort itemsets in decreasing order of support\n");
  write_err("USAGE: " + name + " [-hjv] fis\n");
  write_err("\t-h : print this message and exit\n");
  write_err("\t-j : JSON input (i.e., velora or fim_* were run with the '-j' flag)\n");
  write_err("\t-v : print log messages to stderr during the execution\n");
}

[[noreturn]] void fail(std::string_view message) {
  write_err(message);
  write_err("\n");
  std::exit(1);
}

// Writes one line to standard output, or ends the run if it can't.
void out_line(std::string_view line) {
  if (!write_line(1, line)) fail("Error: can't write to standard output.");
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
  write_err("Warning: line " + std::to_string(line_number) + " of the fis file " + path +
            " ends in a carriage return, so it is not read as an itemset line and "
            "passes through unsorted; remove the carriage returns first.\n");
}

template <bool json, typename Matcher>
int run(LineReader& in, const std::string& path, const Matcher& matcher, bool verbose) {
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
    out_line(line);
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

  if (verbose) write_err("Found " + std::to_string(list.size()) + " itemsets\n");
  if (list.size() != 0) {
    if (verbose) write_err("Sorting...");
    list.sort();
    if (verbose) write_err("done\n");
    // Each line is assembled in one buffer and written with one call.
    std::vector<char> buf(list.max_key_length() + 64);
    size_t left = list.size();
    list.for_each([&](std::string_view key, count supp) {
      char* o = buf.data();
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
      if (!write_all(1, buf.data(), static_cast<size_t>(o - buf.data())))
        fail("Error: can't write to standard output.");
    });
  }

  // Tail: the line that ended the block and everything after it.
  if (more) {
    check_cr(preamble_lines + list.size() + 1);
    do out_line(line);
    while (next_line(in, line));
  }
  return 0;
}

}  // namespace
}  // namespace velora

int main(int argc, char** argv) {
  using namespace velora;
  bool json = false, verbose = false;
  const std::string name = argc > 0 ? argv[0] : "setrank";
  int opt;
  while ((opt = getopt(argc, argv, "hjv")) != -1) {
    switch (opt) {
      case 'h': usage(name); return 0;
      case 'j': json = true; break;
      case 'v': verbose = true; break;
      default: fail("Error: wrong option.");
    }
  }
  if (argc - optind != 1) fail("Error: wrong number of arguments");
  try {
    LineReader in;
    if (!in.open(argv[optind])) fail("Error: can't open the fis file.");
    if (verbose)
      write_err(json ? "Looking for itemsets in JSON input...\n"
                     : "Looking for itemsets in plaintext input...\n");
    const std::string path = argv[optind];
    return json ? run<true>(in, path, JSONFIre, verbose)
                : run<false>(in, path, FIre, verbose);
  } catch (const std::bad_alloc&) {
    // The block, or a line of it, does not fit in memory.
    fail("Error: out of memory.");
  }
}
