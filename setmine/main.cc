// setmine [-hj] [-t N] [-s SIZE -e EPSILON [-r SEED] [-w SAMPLEFILE]] THETA TRANSFILE
// setmine --help | --version
//
// Writes to standard output the collection of every itemset whose
// frequency in the transactions of TRANSFILE is at least THETA, in normal
// form (see collection_writer.h); with -s, of a sample of SIZE of them drawn
// at random, mined at THETA - EPSILON/2 and marked with both parameters so
// that it reads as an approximation. Every failure is one line on standard
// error and status 1; bad input is reported before anything is written, and
// the sample file of a run that fails or is stopped by a signal is removed.
#include <string>

#include "checked_output.h"
#include "cli.h"
#include "collection_writer.h"
#include "command_line.h"
#include "database.h"
#include "errors.h"
#include "frequent_miner.h"
#include "item_text.h"
#include "miner_main.h"
#include "output_file.h"
#include "popcnt_check.h"
#include "sampler.h"
#include "team.h"
#include "transaction_reader.h"

namespace {

using fim::FimError;

int run(int argc, char** argv) {
  const setmine::Options opt = setmine::parse_command_line(argc, argv);
  fim::CheckedOutput out(1, "standard output");
  if (opt.help || opt.long_help || opt.version) {
    out.put(opt.help ? std::string(setmine::usage())
                     : opt.long_help ? setmine::long_usage() : "setmine " TOOLKIT_VERSION "\n");
    out.flush();
    return 0;
  }
#ifdef SETMINE_NEEDS_POPCNT
  fim::require_popcnt();
#endif
  // The sample file, the one file a run creates, never replaces it.
  outfile::add_input(opt.transactions_path.c_str());
  fim::Transactions tr = fim::read_transactions(opt.transactions_path, cli::thread_count(opt.threads));
  if (tr.n_transactions() == 0)
    throw FimError("Error: transactions file '" + opt.transactions_path +
                   "' holds no transaction");
  uint32_t min_support;
  if (opt.sample) {
    const auto indices =
        setmine::draw_indices(tr.n_transactions(), opt.sample_size, opt.seed);
    tr = setmine::take_transactions(tr, indices);
    if (!opt.sample_path.empty()) setmine::write_transactions(tr, opt.sample_path);
    min_support = setmine::lowered_min_support(opt.theta, opt.epsilon, opt.sample_size);
  } else {
    min_support = setmine::min_support(opt.theta, tr.n_transactions());
  }
  const uint32_t n = tr.n_transactions();
  fim::Database db = fim::prepare_database(std::move(tr), min_support);
  const setmine::Form form = opt.json ? setmine::Form::kJson : setmine::Form::kPlain;
  const fim::ItemText texts(db, setmine::key_separator(form));
  auto miner = setmine::make_miner(std::move(db));
  setmine::CollectionParams params;
  params.form = form;
  params.theta = opt.theta.text;
  if (opt.sample) params.epsilon = opt.epsilon.text;
  params.n_transactions = n;
  params.min_support = min_support;
  setmine::write_collection(*miner, texts, params, out, {},
                            cli::thread_count(opt.threads));
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return fim::run_miner(run, argc, argv); }
