// setcode: real data in, names out.
//
// `table` and `baskets` encode a table (CSV or ARFF) or baskets of item
// names as the toolkit's transactions file PREFIX.dat, the item names
// PREFIX.items and, with a class column, the labels PREFIX.labels; `names`
// writes a file of itemsets back with names for numbers. Every failure is
// one "Error: " line on standard error and status 1; files created by the
// run are removed then (output_file.h), and `names` writes nothing to
// standard output before its whole text is ready.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>

#include "arff_reader.h"
#include "basket_encoder.h"
#include "command_line.h"
#include "csv_reader.h"
#include "errors.h"
#include "item_dictionary.h"
#include "namer.h"
#include "output.h"
#include "output_file.h"
#include "table_encoder.h"

namespace setcode {
namespace {

// One output file of the run, written through a buffer.
class OutFile {
 public:
  explicit OutFile(const std::string& path) : path_(path) {
    const outfile::Created c = outfile::create(path.c_str());
    if (c.clash == outfile::Clash::kInput)
      throw Error("Error: the output file '" + path + "' is the input file");
    if (c.clash == outfile::Clash::kOutput)
      throw Error("Error: the output file '" + path + "' is another output file of the run");
    if (c.fd < 0)
      throw Error("Error: can't create '" + path + "': " + std::strerror(c.error));
    fd_ = c.fd;
    buffer_ = std::make_unique<velora::OutputBuffer>(fd_);
  }
  ~OutFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  velora::OutputBuffer& buffer() { return *buffer_; }
  // Writes what waits and closes the file; throws Error if any write failed.
  void finish() {
    const bool ok = buffer_->flush();
    const int fd = fd_;
    fd_ = -1;
    if (!ok) {
      ::close(fd);
      throw Error("Error: can't write '" + path_ + "': " + velora::write_error_reason(buffer_->error()));
    }
    if (::close(fd) != 0) throw Error("Error: can't write '" + path_ + "': " + std::strerror(errno));
  }

 private:
  std::string path_;
  int fd_ = -1;
  std::unique_ptr<velora::OutputBuffer> buffer_;
};

void note(const std::string& text) { velora::write_err(text); }

int run(int argc, char** argv) {
  const Options o = parse_command_line(argc, argv);
  if (o.help || o.long_help || o.version) {
    const std::string text = o.help ? usage() : o.long_help ? long_usage()
                                                             : "setcode " TOOLKIT_VERSION "\n";
    if (!velora::write_all(1, text)) throw Error("Error: can't write to standard output");
    return 0;
  }
  if (o.command == Command::kNames) {
    const ItemNames items = read_items(o.first);
    const std::string text = name_itemsets(items, o.first, o.second);
    if (!velora::write_all(1, text)) throw Error("Error: can't write to standard output");
    return 0;
  }
  const std::string& prefix = o.second;
  struct stat st;
  if (o.command == Command::kTable && stat(o.first.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw Error("Error: '" + o.first +
                "' is not a regular file (setcode table reads its input twice)");
  outfile::add_input(o.first.c_str());
  OutFile dat(prefix + ".dat");
  ItemDictionary items;
  if (o.command == Command::kBaskets) {
    OutFile names(prefix + ".items");
    BasketOptions b;
    b.path = o.first;
    b.blank_delimiter = o.blank_delimiter;
    b.delimiter = o.delimiter;
    encode_baskets(b, items, dat.buffer());
    items.write(names.buffer());
    dat.finish();
    names.finish();
    return 0;
  }
  OutFile names(prefix + ".items");
  std::unique_ptr<OutFile> labels;
  if (!o.class_arg.empty()) labels = std::make_unique<OutFile>(prefix + ".labels");
  TableOptions t;
  t.path = o.first;
  t.class_arg = o.class_arg;
  t.bins = o.bins;
  t.missing = o.missing;
  std::unique_ptr<RowSource> in;
  if (looks_like_arff(o.first))
    in = std::make_unique<ArffReader>(o.first);
  else
    in = std::make_unique<CsvReader>(o.first, o.delimiter, o.no_header);
  encode_table(*in, t, items, dat.buffer(), labels ? &labels->buffer() : nullptr, note);
  items.write(names.buffer());
  dat.finish();
  names.finish();
  if (labels) labels->finish();
  return 0;
}

}  // namespace
}  // namespace setcode

int main(int argc, char** argv) {
  // A closed pipe as output is a write error like any other, not a signal.
  signal(SIGPIPE, SIG_IGN);
  try {
    return setcode::run(argc, argv);
  } catch (const setcode::Error& e) {
    velora::write_err(std::string(e.what()) + "\n");
  } catch (const std::bad_alloc&) {
    velora::write_err("Error: out of memory\n");
  }
  return 1;
}
