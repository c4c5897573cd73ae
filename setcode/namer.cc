#include "namer.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "errors.h"
#include "json_text.h"
#include "line_reader.h"
#include "name_text.h"
#include "number_args.h"
#include "row_source.h"
#include "velora_regex.h"

namespace setcode {
namespace {

class Namer {
 public:
  Namer(const ItemNames& items, const std::string& items_path, const std::string& path)
      : items_(items), items_path_(items_path), path_(path) {}

  // Appends the names of the items in `list` (numbers separated by `sep`;
  // `trailing`: a separator after the last) to `out`, separated by spaces,
  // and one more space after the last when `trailing`.
  void names(std::string_view list, char sep, bool trailing, std::string& out) const {
    if (trailing) {
      if (list.empty()) return;
      list.remove_suffix(1);
    }
    size_t at = 0;
    for (bool first = true; at <= list.size(); first = false) {
      size_t end = list.find(sep, at);
      if (end == std::string_view::npos) end = list.size();
      if (!first) out += ' ';
      append_name(out, name(list.substr(at, end - at)));
      at = end + 1;
    }
    if (trailing) out += ' ';
  }

  uint64_t line = 0;

 private:
  const std::string& name(std::string_view number) const {
    numarg::Whole w;
    if (numarg::parse_whole(number, false, &w) && !w.overflow) {
      const auto it = items_.find(w.magnitude);
      if (it != items_.end()) return it->second;
    }
    throw Error(place_error(path_, line, 0,
                            "item " + std::string(number) + " is not in " + items_path_));
  }

  const ItemNames& items_;
  const std::string& items_path_;
  const std::string& path_;
};

bool item_list(std::string_view s) {
  for (char c : s)
    if ((c < '0' || c > '9') && c != ' ') return false;
  return true;
}

}  // namespace

std::string name_itemsets(const ItemNames& items, const std::string& items_path,
                          const std::string& path) {
  velora::LineReader in;
  if (!in.open(path)) throw Error("Error: can't open '" + path + "': " + std::strerror(errno));
  Namer namer(items, items_path, path);
  const velora::FIMatcher plain;
  const velora::JSONFIMatcher json;
  velora::ItemsetMatch m;
  std::string out, names;
  std::string_view line;
  bool table = false;
  while (in.next(line)) {
    ++namer.line;
    if (namer.line == 1 && is_significant_header(line)) table = true;
    if (table && namer.line > 1) {
      // The items column: numbers separated by single spaces, maybe none.
      const size_t tab = line.find('\t');
      const std::string_view list = line.substr(0, tab);
      if (tab == std::string_view::npos || !item_list(list))
        throw Error(place_error(path, namer.line, 0, "not a row of permsig's table"));
      if (!list.empty()) namer.names(list, ' ', false, out);
      out.append(line.substr(tab)).append("\n");
      continue;
    }
    // fim_closed -f both: the itemset line, a tab, the transactions.
    const size_t tab = line.find('\t');
    const std::string_view head = tab == std::string_view::npos ? line : line.substr(0, tab);
    if (!table && plain.match(head, m)) {
      namer.names(m.key, ' ', true, out);
      out.append(head.substr(m.key.size())).append(line.substr(head.size())).append("\n");
      continue;
    }
    if (!table && json.match(line, m) && m.key != "*") {
      names.clear();
      namer.names(m.key, '_', false, names);
      const size_t key_at = static_cast<size_t>(m.key.data() - line.data());
      // The names replace the key with its quotes: a name may hold bytes
      // that JSON must escape.
      out.append(line.substr(0, key_at - 1));
      jsontext::append_string(out, names);
      out.append(line.substr(key_at + m.key.size() + 1)).append("\n");
      continue;
    }
    out.append(line).append("\n");
  }
  if (in.failed()) throw Error("Error: can't read '" + path + "'");
  return out;
}

}  // namespace setcode

