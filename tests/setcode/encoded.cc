/*
 * Feeds the encoders through temporary files and turns what they wrote back into strings and sets
 * that tests can compare. Both `encode` overloads write the dictionary last, after the encoder has
 * had its chance to number the items. `named_rows` starts with `item_names`, so reading the
 * transactions back also checks the numbering.
 */
#include "encoded.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "item_dictionary.h"
#include "name_text.h"
#include "output.h"
#include "run_program.h"

namespace setcode_test {
namespace {

// Runs `write` with a buffer on a fresh file; returns the file's text.
template <typename Write>
std::string through_file(Write write) {
  const std::string path = testsupport::write_temp_file("", "out");
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  {
    // The inner scope ends the buffer's life before `close`, while its descriptor is still open.
    velora::OutputBuffer out(fd);
    write(out);
    EXPECT_TRUE(out.flush());
  }
  close(fd);
  return testsupport::read_file(path);
}

}  // namespace

Encoded encode(setcode::RowSource& in, const setcode::TableOptions& o) {
  Encoded e;
  setcode::ItemDictionary items;
  velora::OutputBuffer* labels_buffer = nullptr;
  std::string dat;
  // The calls are nested because labels and transactions are written during one pass, so both
  // buffers must be alive together.
  e.labels = through_file([&](velora::OutputBuffer& labels) {
    labels_buffer = &labels;
    dat = through_file([&](velora::OutputBuffer& out) {
      setcode::encode_table(in, o, items, out, o.class_arg.empty() ? nullptr : labels_buffer,
                            [&](const std::string& s) { e.notes += s; });
    });
  });
  e.dat = dat;
  e.items = through_file([&](velora::OutputBuffer& out) { items.write(out); });
  return e;
}

Encoded encode(const setcode::BasketOptions& o) {
  Encoded e;
  setcode::ItemDictionary items;
  e.dat = through_file([&](velora::OutputBuffer& out) { setcode::encode_baskets(o, items, out); });
  e.items = through_file([&](velora::OutputBuffer& out) { items.write(out); });
  return e;
}

std::vector<std::string> item_names(const Encoded& e) {
  std::istringstream in(e.items);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, setcode::kItemsHeader);
  // Slot 0 is a filler, so `names[v]` is item v and `names.size()` is the number due on the next
  // line.
  std::vector<std::string> names{""};
  while (std::getline(in, line)) {
    const size_t tab = line.find('\t');
    EXPECT_EQ(line.substr(0, tab), std::to_string(names.size()));
    std::string name;
    EXPECT_EQ(setcode::read_name(line.substr(tab + 1), name), line.size() - tab - 1) << line;
    names.push_back(name);
  }
  // Numbers in order of first appearance in the transactions.
  std::istringstream dat(e.dat);
  // `next` is the lowest number not yet seen: "1 2" then "1 3" moves it to 4, the size of `names`
  // for three items.
  uint64_t next = 1, v;
  while (dat >> v) {
    EXPECT_LE(v, next) << "item " << v << " appears before " << next;
    if (v == next) ++next;
  }
  EXPECT_EQ(next, names.size());
  return names;
}

std::vector<std::set<std::string>> named_rows(const Encoded& e) {
  const std::vector<std::string> names = item_names(e);
  std::vector<std::set<std::string>> rows;
  std::istringstream in(e.dat);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream items(line);
    std::set<std::string> row;
    uint64_t v, last = 0;
    while (items >> v) {
      EXPECT_GT(v, last) << "not ascending: " << line;
      EXPECT_LT(v, names.size()) << line;
      // EXPECT_LT does not stop the test, so this break guards the lookup below.
      if (v >= names.size()) break;
      last = v;
      row.insert(names[v]);
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace setcode_test
