// The two forms of a collection: plain text lines, or one JSON object; and
// the separator that follows every item in a key of each form.
#pragma once

namespace setmine {

enum class Form { kPlain, kJson };

// A space in plain keys, "_" in JSON keys.
inline char key_separator(Form form) { return form == Form::kPlain ? ' ' : '_'; }

}  // namespace setmine
