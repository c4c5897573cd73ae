/*
 * Turns the first rise in support that a cursor recorded into a single warning on standard error.
 */
#include "normal_form.h"

#include <string>

#include "output.h"

namespace setaudit {

void warn_if_not_normal_form(const BlockStart& start, const ItemsetCursor::Rise& rise) {
  if (rise.place == 0) return;
  using std::to_string;
  std::string w = "Warning: line " + to_string(start.size_line + rise.place) + " of the " +
                  std::string(start.file) + " file " + std::string(start.path) +
                  " has a larger support (" + to_string(rise.support) + ") than ";
  if (rise.support > start.size)
    w += "the size line on line " + to_string(start.size_line) + " (" +
         to_string(start.size) + "), which must hold " + std::string(start.meaning);
  else
    w += "the itemset line before it (" + to_string(rise.before) + ")";
  w += ": the file is not in normal form; run setrank on it first.\n";
  velora::write_err(w);
}

}  // namespace setaudit
