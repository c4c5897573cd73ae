// How an item's name is written in PREFIX.items and in the output of
// `setcode names`: as it is, or in double quotes when it is empty, holds a
// blank, a double quote, a backslash or a control byte, or is "*" (the
// JSON form's empty itemset). Inside quotes \" \\ \n \t \r stand for
// themselves and \xHH for any other control byte, so a quoted name never
// holds a blank byte other than the space and a reader splits names at
// spaces outside quotes.
#pragma once

#include <string>
#include <string_view>

namespace setcode {

// Appends `name` in its written form to `out`.
void append_name(std::string& out, std::string_view name);

// Reads one written name from the start of `text`: sets `name` and returns
// the number of bytes it took, or 0 when `text` does not start with one (an
// unclosed quote, an unknown escape; a bare name runs to the first space).
size_t read_name(std::string_view text, std::string& name);

}  // namespace setcode
