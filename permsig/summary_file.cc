/*
 * Builds one JSON object in steps that share a descriptor and an output buffer: summary_init sets
 * both up, summary_results appends the inputs, data and results, and summary_end appends the
 * profile, flushes and closes. Text is composed in a local string through Members and then handed
 * over by put, which ends the run on a failed write. The pieces join by their punctuation:
 * summary_results stops after a comma, so the object is complete only once summary_end has added
 * the last member and the closing brace.
 */
#include "summary_file.h"

#include <unistd.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "fail.h"
#include "json_text.h"
#include "labels.h"
#include "output.h"
#include "significant.h"
#include "wy.h"

namespace permsig {

namespace {

// The file: its path, its descriptor and the buffer in front of it until
// it is closed. Process-wide, as a failure ends the process from anywhere.
const char* summary_path = nullptr;
int summary_fd = -1;
velora::OutputBuffer* out = nullptr;
constexpr size_t kBufferBytes = 64 << 10;

[[noreturn]] void write_error() {
  fail_run("Error in function main while writing the file %s\n", summary_path);
}

// One object's members, each on its own line at `indent`, the text
// gathered in `text` and handed to the buffer by the caller.
class Members {
 public:
  Members(std::string& text, const char* indent) : text_(text), indent_(indent) {}
  // Puts the separator before a member rather than after it, so that the last one is followed by
  // no comma, which JSON forbids. One Members serves one object, as first_ is never set back.
  void key(const char* name) {
    text_ += first_ ? "\n" : ",\n";
    first_ = false;
    text_ += indent_;
    jsontext::append_string(text_, name);
    text_ += ": ";
  }
  // A null value becomes the JSON null and not an empty string, so an option that was not given
  // can be told apart.
  void string(const char* name, const char* value) {
    key(name);
    if (value)
      jsontext::append_string(text_, value);
    else
      text_ += "null";
  }
  void number(const char* name, double v) {
    key(name);
    jsontext::append_number(text_, v);
  }
  void whole(const char* name, int64_t v) {
    key(name);
    jsontext::append_number(text_, v);
  }
  void null(const char* name) {
    key(name);
    text_ += "null";
  }

 private:
  std::string& text_;
  const char* indent_;
  bool first_ = true;
};

void put(std::string_view s) {
  if (!out->put(s)) write_error();
}

}  // namespace

void check_summary_names(const Arguments& a) {
  const struct {
    const char* what;
    const char* path;
  } names[] = {{"class labels file", a.labels_file},
               {"transactions file", a.transactions_file},
               {"output file", a.significant_file}};
  // A path that was not given is null and passes, since it will be written as null.
  for (const auto& n : names) {
    if (n.path && !jsontext::is_valid_utf8(n.path)) {
      fail_run("Error in function main: the summary file %s cannot name the %s %s: the name is "
               "not valid UTF-8\n",
               a.summary_file, n.what, n.path);
    }
  }
}

// Keeps the pointer and not a copy, so the text of path must stay valid until summary_end has
// closed the file.
void summary_init(const char* path, int fd) {
  summary_path = path;
  summary_fd = fd;
  try {
    out = new velora::OutputBuffer(fd, kBufferBytes);
  } catch (const std::bad_alloc&) {
    fail_run("Error in function summary_init: couldn't allocate memory for array summary\n");
  }
}

void summary_results(const Arguments& a) {
  std::string text = "{\n  \"inputs\": {";
  Members inputs(text, "    ");
  inputs.string("class_labels_file", a.labels_file);
  inputs.string("transactions_file", a.transactions_file);
  // The numbers as typed: operands[0..6] are J alpha sigma_lamp
  // class_labels_file transactions_file tmp_filename seed.
  inputs.string("J", a.operands[0]);
  inputs.string("alpha", a.operands[1]);
  inputs.string("sigma_lamp", a.operands[2]);
  inputs.string("seed", a.operands[6]);
  // Going through unsigned int means that the number written is never negative.
  inputs.whole("seed_used", (unsigned int)seed);
  text += "\n  },\n  \"data\": {";
  Members data(text, "    ");
  data.whole("N", N);
  data.whole("n", n);
  // The search counts label 1 as positive after the minority-class swap.
  data.whole("positive_label", labels_swapped ? 0 : 1);
  text += "\n  },\n  \"results\": {";
  Members results(text, "    ");
  results.number("corrected_threshold", significance_threshold);
  results.number("fwer_at_threshold", fwer_at_threshold());
  results.whole("minimum_support_used", min_support_across_permutations);
  if (a.significant_file)
    results.whole("significant_itemsets", n_significant);
  else
    results.null("significant_itemsets");
  results.string("significant_file", a.significant_file);
  results.key("minimum_p_values");
  // The text goes out with this bracket still open; the loop adds the elements, and the last put
  // closes the array and the results. With J = 0 the array is empty.
  text += '[';
  put(text);
  // The minima go out in pieces: J may be large.
  for (int j = 0; j < J; j++) {
    text.clear();
    if (j > 0) text += ", ";
    jsontext::append_number(text, min_pval[j]);
    put(text);
  }
  put("]\n  },\n");
}

void summary_end(const ProfileFigures& f) {
  std::string text = "  \"profile\": {";
  Members p(text, "    ");
  p.number("cpu_seconds_total", f.total);
  p.number("cpu_seconds_initialisation", f.initialisation);
  p.number("cpu_seconds_mining", f.mining);
  p.number("cpu_seconds_file_io", f.fileio);
  p.number("cpu_seconds_cell_counts_and_p_values", f.minpval);
  p.whole("cell_counts_computed", f.cell_counts);
  p.whole("total_dataset_frequency", f.dataset_frq);
  p.whole("p_values_computed", f.pvalues);
  p.number("cpu_seconds_termination", f.termination);
  p.whole("peak_memory_kib", f.peak);
  p.whole("transaction_lists_in_memory", f.lists);
  p.whole("transactions_in_memory", f.transactions);
  p.number("transaction_lists_memory_mib", f.store_mb);
  p.whole("hypergeom_cache_rows", f.hypergeom_rows);
  p.whole("p_value_cache_rows", f.pvalue_rows);
  p.number("caches_memory_mib", f.cache_mb);
  p.whole("peak_memory_children_kib", f.peak_children);
  text += "\n  }\n}\n";
  put(text);
  // The result is kept and not tested at once, so that the buffer is deleted and the descriptor
  // closed before a failure is reported. In the test below close stands first, so it runs even
  // after a failed flush.
  const bool flushed = out->flush();
  delete out;
  out = nullptr;
  const int fd = summary_fd;
  summary_fd = -1;
  if (close(fd) != 0 || !flushed) write_error();
}

}  // namespace permsig
