/*
 * Turns argv into an Options value, or throws an Error that holds the whole error line. The
 * command word is read first because it decides which option letters getopt accepts; then come the
 * options, one by one, and last the two operands. Parsing goes through getopt's global variables,
 * so two threads must not do it at once. The usage text is built around the same synopsis that
 * several of the errors end with.
 */
#include "command_line.h"

#include <getopt.h>

#include <string_view>
#include <vector>

#include "cli.h"
#include "errors.h"
#include "number_args.h"

namespace setcode {
namespace {

// Holds no line break, since it also ends error messages, which are one line each.
constexpr const char* kSynopsis =
    "setcode table [-c COLUMN[=VALUE]] [-d DELIM] [-N] [-b K] [-m TOKEN] INPUT PREFIX | "
    "setcode baskets [-d DELIM] INPUT PREFIX | setcode names PREFIX.items FILE";

// -d: one byte, or "\t" or "tab" for a tab.
char delimiter(std::string_view text, Command command) {
  // The length is counted in bytes, so an empty text and a character of several UTF-8 bytes are
  // both refused. The spellings of a tab are matched first because the length test would refuse
  // them.
  char d;
  if (text == "\\t" || text == "tab")
    d = '\t';
  else if (text.size() == 1)
    d = text[0];
  else
    throw Error("Error: DELIM of -d must be one character (or \\t for a tab): '" +
                std::string(text) + "'");
  // A line break already ends a row or a basket, and a double quote opens a quoted CSV field, so
  // neither can separate fields as well. For baskets a double quote is accepted.
  if (d == '\n' || d == '\r' || (command == Command::kTable && d == '"'))
    throw Error("Error: DELIM of -d can't be a line break" +
                std::string(command == Command::kTable ? " or a double quote" : ""));
  return d;
}

}  // namespace

Options parse_command_line(int argc, char** argv) {
  Options o;
  int first_option = 1;
  if (argc > 1 && argv[1][0] != '-') {
    const std::string_view c = argv[1];
    o.command = c == "table"     ? Command::kTable
                : c == "baskets" ? Command::kBaskets
                : c == "names"   ? Command::kNames
                                 : Command::kNone;
    if (o.command == Command::kNone)
      throw Error("Error: unknown command '" + std::string(c) +
                  "' (table, baskets or names); usage: " + kSynopsis);
    first_option = 2;
  }
  // The leading + stops getopt at the first operand instead of reordering the arguments; the colon
  // after it makes a missing option value come back as ':' and not as '?'. A letter absent from a
  // command's list is refused for that command, as -b is for baskets.
  const char* letters = o.command == Command::kTable     ? "+:hc:d:Nb:m:"
                        : o.command == Command::kBaskets ? "+:hd:"
                                                         : "+:h";
  optind = 0;  // restarts getopt's scan; the command is skipped below
  opterr = 0;
  std::vector<char*> args(argv, argv + argc);
  // getopt sees the command's arguments only, after a program name.
  args.erase(args.begin() + 1, args.begin() + first_option);
  const int n = static_cast<int>(args.size());
  int next = 1;  // the argument getopt looks at next
  for (;;) {
    // Tested before getopt sees the argument, which it would read as option letters. next still
    // points at it, so it becomes the first operand.
    if (next < n && cli::is_negative_number(args[next])) break;
    const int c = getopt_long(n, args.data(), letters, cli::kLongOptions, nullptr);
    next = optind;
    if (c == -1) break;
    switch (c) {
      // Returns at once, so neither a command nor operands are needed.
      case 'h': o.help = true; return o;
      case cli::kHelpOption: o.long_help = true; return o;
      case cli::kVersionOption: o.version = true; return o;
      case 'c':
        o.class_arg = optarg;
        // An empty class_arg is how main knows that -c was not given.
        if (o.class_arg.empty()) throw Error("Error: COLUMN of -c is empty");
        break;
      case 'd':
        o.delimiter = delimiter(optarg, o.command);
        o.blank_delimiter = false;
        break;
      case 'N': o.no_header = true; break;
      case 'b': {
        numarg::Whole w;
        // 0 is what bins holds without -b, so it can't be a value of K. The upper bound keeps the
        // cast below from wrapping: 4294967296 would become 0.
        if (!numarg::parse_whole(optarg, false, &w) || w.overflow || w.magnitude == 0 ||
            w.magnitude > UINT32_MAX)
          throw Error(std::string("Error: K of -b must be a whole number from 1 to 4294967295: '") +
                      optarg + "'");
        o.bins = static_cast<uint32_t>(w.magnitude);
        break;
      }
      case 'm': o.missing = optarg; break;
      default:
        throw Error(cli::refused_option(c, optopt, args[optind - 1], kSynopsis));
    }
  }
  if (o.command == Command::kNone)
    throw Error(std::string("Error: expected a command (table, baskets or names); usage: ") +
                kSynopsis);
  // For "setcode table -N in.csv out", args holds setcode, -N, in.csv and out: n is 4, next is 2,
  // and 2 operands remain.
  const int operands = n - next;
  if (operands != 2)
    throw Error("Error: expected 2 arguments after '" + std::string(argv[1]) + "', got " +
                std::to_string(operands) + "; usage: " + kSynopsis);
  o.first = args[next];
  o.second = args[next + 1];
  if (o.command == Command::kTable && o.blank_delimiter) o.delimiter = ',';
  return o;
}

// The defaults named here, ',' for -d and '?' for -m, are plain text, so a change of them in
// Options has to be repeated here.
std::string usage() {
  return "setcode: encodes a table or baskets of named items as transactions, item numbers "
         "and labels, and writes itemsets back with their names\n"
         "USAGE: " +
         std::string(kSynopsis) +
         "\n"
         "\t-h : print this message and exit\n"
         "\ttable : INPUT is CSV (first row the column names) or ARFF; each row is a "
         "transaction, each non-missing cell of a column the item COLUMN=VALUE\n"
         "\tbaskets : INPUT has one transaction per line, item names separated by DELIM "
         "(default: blanks), trimmed, each counted once a line\n"
         "\tnames : FILE (a collection, fim_closed -f items output or a permsig -o table) on "
         "standard output, item numbers replaced by the names of PREFIX.items\n"
         "\t-c COLUMN[=VALUE] : table: COLUMN is the class: no items, PREFIX.labels gets 1 "
         "where the cell is VALUE, else 0; without VALUE the column must have two values and "
         "1 is the rarer (on a tie, the one seen second)\n"
         "\t-d DELIM : the delimiter, one character or \\t (table: default ',')\n"
         "\t-N : table: the CSV has no header row; columns are named 1, 2, ...\n"
         "\t-b K : table: a numeric column with more than K distinct values becomes K "
         "intervals of nearly equal counts, items COLUMN=[lo,hi) (the last [lo,hi])\n"
         "\t-m TOKEN : table: cells equal to TOKEN are missing, as empty cells are "
         "(default '?')\n"
         "\tINPUT : the table or baskets file (a table is read twice: a file, not a pipe)\n"
         "\tPREFIX : writes PREFIX.dat (a transaction per line, item numbers ascending), "
         "PREFIX.items (a header line, then number TAB name; numbers from 1 in order of "
         "first appearance) and with -c PREFIX.labels\n"
         "\tFILE : names: a name is written in double quotes, with \\\" \\\\ \\n \\t \\r "
         "\\xHH escapes, when it is empty or \"*\" or holds a blank, a quote, a backslash or "
         "a control character\n";
}

std::string long_usage() { return usage() + cli::kLongOptionLines; }

}  // namespace setcode
