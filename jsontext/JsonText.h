// JSON written by hand, for the texts the program writes in its own fixed form (the batch's JSON
// lines, the register's, the kept uncertainty budget): a UTF-8 text as a JSON string and a double as
// a JSON number, appended to a text. Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace jsontext {

// A JSON string of a UTF-8 text: a quote, a backslash, a line feed, a carriage return and a tab by
// their short escapes, every other control character below U+0020 as \u00XX, everything else as it
// is.
void AppendString(std::string& out, std::string_view utf8);

// The shortest decimal text that reads back to the same double ("0.1", "2.5e-07", "100"). JSON has no
// text for an infinity or a not-a-number: they throw std::domain_error.
void AppendNumber(std::string& out, double x);

}  // namespace jsontext
