// The kept form of a record's uncertainty budget: one compact JSON text (keys in a fixed order, every
// number as the shortest text that reads back to the same double) holding every input the budget was
// computed from and everything it stated. A record stores it when it is kept; reading it gives the
// same inputs and the same budget without computing anything again. A record kept before budgets
// existed has no such text, and its budget is "not evaluated".
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "uncertainty/Budget.h"
#include "uncertainty/Inputs.h"

namespace uncertainty {

// What a record without a budget shows in its place.
inline constexpr char kNotEvaluated[] = "not evaluated";

// A kept text that is not one this program wrote; what() says where it goes wrong.
class KeptFormError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Kept {
  bool evaluated = false;  // false: the record was kept before its budget could be computed
  Inputs inputs;
  Budget budget;
};

// The kept text of a budget and the inputs it was computed from.
std::string KeptText(const Inputs& inputs, const Budget& budget);

// Reads a kept text back. An empty text is the form of a record kept before budgets existed: not
// evaluated. Anything else must be a kept text of this program, whole, or KeptFormError is thrown.
Kept ReadKept(std::string_view text);

}  // namespace uncertainty
