// The text of the error box for the message of an error that ended a handler.
#pragma once

#include <string>
#include <string_view>

namespace verification {

// The message, with a full stop added when it is not empty and its last character sorts after "."
// (every message of this program ends in a letter, so each gets the full stop). UTF-8.
std::string ErrorBoxText(std::string_view message);

}  // namespace verification
