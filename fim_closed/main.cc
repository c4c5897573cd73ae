// fim_closed [-h] [-f tids|items|both] [-l BYTES] [-t N] MINSUP MAXSUP OUTFILE
//            TRANSFILE
// fim_closed --help | --version
//
// Writes to OUTFILE one line for every closed itemset of the transactions
// in TRANSFILE whose support s satisfies max(1, MINSUP) <= s <= MAXSUP: by
// default the 0-based indices of the transactions that contain it,
// separated by ","; with -f its items, or both (see output_writer.h).
// Nothing goes to standard output unless OUTFILE is "-". With -l the run
// fails rather than write more than BYTES bytes. With -t the search runs on
// N threads and writes the same bytes. Every failure is
// one line on standard error and status 1; an output file left incomplete
// by a failure or a signal is removed (or emptied, through a link), so no
// reader can take a short file for a complete one, and OUTFILE is never
// TRANSFILE. Standard output is left as it is.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli.h"
#include "closed_miner.h"
#include "command_line.h"
#include "database.h"
#include "errors.h"
#include "item_text.h"
#include "miner_main.h"
#include "output_file.h"
#include "output_writer.h"
#include "popcnt_check.h"
#include "transaction_reader.h"

namespace {

// The output file while it is being written: created through the run's
// files (output_file.h), which remove it again unless the run succeeds.
struct OutputFile {
  std::string path;
  int fd = -1;

  void open_for_writing(const std::string& p, const std::string& transactions_path) {
    path = p;
    if (p == "-") {
      fd = STDOUT_FILENO;
      return;
    }
    outfile::add_input(transactions_path.c_str());
    const outfile::Created c = outfile::create(p.c_str());
    if (c.clash != outfile::Clash::kNone)
      throw fim::FimError("Error: output file '" + p + "' is the transactions file");
    if (c.fd < 0)
      throw fim::FimError("Error: cannot open output file '" + p + "': " + strerror(c.error));
    fd = c.fd;
  }

  void close_checked() {
    const int fd_to_close = fd;
    fd = -1;
    if (close(fd_to_close) != 0)
      throw fim::FimError((path == "-" ? std::string("Error: cannot write standard output")
                                       : "Error: cannot write output file '" + path + "'") +
                          ": " + strerror(errno));
  }
};

int run(int argc, char** argv) {
  OutputFile output;
  const fim::Options opt = fim::parse_command_line(argc, argv);
  if (opt.help || opt.long_help || opt.version) {
    const std::string text = opt.help        ? std::string(fim::usage())
                             : opt.long_help ? fim::long_usage()
                                             : "fim_closed " TOOLKIT_VERSION "\n";
    if (fputs(text.c_str(), stdout) == EOF || fflush(stdout) != 0)
      throw fim::FimError("Error: cannot write standard output");
    return 0;
  }
#ifdef FIM_CLOSED_NEEDS_POPCNT
  fim::require_popcnt();
#endif
  fim::Transactions tr = fim::read_transactions(opt.transactions_path, cli::thread_count(opt.threads));
  const uint32_t n = tr.n_transactions();
  int64_t min_support, max_support;
  fim::resolve_supports(opt, n, &min_support, &max_support);
  if (opt.format == fim::Format::kPacked && n > fim::kPackedMaxTransactions)
    throw fim::FimError("Error: -f packed numbers at most " +
                        std::to_string(fim::kPackedMaxTransactions) + " transactions, the file holds " +
                        std::to_string(n));
  output.open_for_writing(opt.output_path, opt.transactions_path);

  const auto range = fim::support_range(min_support, max_support, n);
  if (range) {
    fim::Database db = fim::prepare_database(std::move(tr), range->min_support);
    std::optional<fim::TidText> tids;
    std::optional<fim::ItemText> items;
    if (opt.format != fim::Format::kItems) tids.emplace(n, opt.format == fim::Format::kPacked);
    if (opt.format != fim::Format::kTids) items.emplace(db, ' ');
    // The item values live on in the item text; the search needs none.
    std::vector<uint64_t>().swap(db.item_value);
    std::vector<uint64_t>().swap(db.common_items);
    fim::OutputWriter writer(output.fd, output.path, opt.format,
                             tids ? &*tids : nullptr, items ? &*items : nullptr);
    writer.limit_output(opt.output_limit);
    fim::Parallel par;
    par.threads = cli::thread_count(opt.threads);
    fim::mine_closed(std::move(db), *range, writer, fim::Core::kAuto, par);
    writer.finish();
  } else if (opt.format == fim::Format::kPacked) {
    // No itemset, but still the header that names N.
    const fim::TidText tids(n, true, false);
    fim::OutputWriter writer(output.fd, output.path, opt.format, &tids, nullptr);
    writer.limit_output(opt.output_limit);
    writer.finish();
  }
  output.close_checked();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return fim::run_miner(run, argc, argv); }
