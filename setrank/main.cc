// setrank: puts a collection of frequent itemsets into normal form.
//
// Lines before the itemset block and after it pass through unchanged; the
// block's keys are rewritten with their items ascending and the itemsets are
// sorted by decreasing support, shorter keys first among equal supports.
// Every output line is written with one write call, so it is flushed at once.
#include <unistd.h>

#include <cstdlib>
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

// What an output itemset line is made of in one form.
struct Pieces {
  std::string_view around_itms, open_supp, close_supp, comma, sep;
};

constexpr Pieces kPlain{"", "(", ")", "", " "};
constexpr Pieces kJson{"\"", ": ", "", ",", "_"};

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

template <typename Matcher>
int run(LineReader& in, const Matcher& matcher, bool json, bool verbose) {
  const Pieces& p = json ? kJson : kPlain;
  std::string_view line;
  LineMatch m;

  // Preamble: copied until the first itemset line.
  bool more = false;
  while ((more = in.next(line)) && !matcher.match(line, m)) out_line(line);

  // Block: every itemset line up to the first other line.
  ItemsetList list;
  list.reserve(in.size_hint());
  std::vector<std::uint32_t> scratch;
  std::string& arena = list.arena();
  while (more) {
    const size_t start = arena.size();
    if (json) {
      // "*" is the empty itemset; it is kept as the empty key (length 0).
      if (m.g1 != "*") append_sorted_items(m.g1, true, scratch, arena);
    } else if (!m.g1.empty()) {
      append_sorted_items(m.g1, false, scratch, arena);
      arena += ' ';
    }
    list.add(start, parse_u64(m.g2));
    more = in.next(line);
    if (!more || !matcher.match(line, m)) break;
  }

  if (verbose) write_err("Found " + std::to_string(list.size()) + " itemsets\n");
  if (list.size() != 0) {
    if (verbose) write_err("Sorting...");
    list.sort();
    if (verbose) write_err("done\n");
    std::string out;
    size_t left = list.size();
    list.for_each([&](std::string_view key, count supp) {
      out.clear();
      out += p.around_itms;
      if (json && key.empty()) out += '*';
      else out += key;
      out += p.around_itms;
      out += p.open_supp;
      append_decimal(supp, out);
      out += p.close_supp;
      if (--left != 0) out += p.comma;
      out_line(out);
    });
  }

  // Tail: the line that ended the block and everything after it.
  if (more) {
    do out_line(line);
    while (in.next(line));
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
  LineReader in;
  if (!in.open(argv[optind])) fail("Error: can't open the fis file.");
  if (verbose)
    write_err(json ? "Looking for itemsets in JSON input...\n"
                   : "Looking for itemsets in plaintext input...\n");
  return json ? run(in, JSONFIre, true, verbose) : run(in, FIre, false, verbose);
}
