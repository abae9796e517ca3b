#include "verification/ErrorText.h"

namespace verification {

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // The last byte of a UTF-8 character beyond ASCII is 0x80 or more, so it sorts after "." as the
  // character itself does.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace verification
