// The kept form of a record's uncertainty budget: one compact JSON text (every object's members in
// the order of their keys, every number as the shortest text that reads back to the same double)
// holding every input the budget was computed from and everything it stated: at each point its
// slope and sensitivities, every component with its value, unit, distribution, divisor and
// sensitivity coefficient, the missing inputs, the combined uncertainty, U as stated and the JJF 1094
// checks; α's sensitivities, correlation, u, U and check. A record stores it when it is kept;
// reading it gives the same inputs and the same budget without computing anything again (a
// component's contribution is always the product of its kept numbers, Component::celsius). A record
// kept before budgets existed has no such text, and its budget is "not evaluated".
//
// About 5.4 kB for a four-wire record with four rows at 0 °C and 100 °C.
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
