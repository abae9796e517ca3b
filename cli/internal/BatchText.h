// Texts the batch program's messages share.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// A cell or a name as a message quotes it: 'text'.
inline std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace cli
