// What the budget reads from a finished run, taken from the sheet the engine ran on: the texts of
// the run and the rows of the grid whose fill produced the inputs.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "uncertainty/Inputs.h"
#include "verification/Sheet.h"

namespace uncertainty {

// The run's texts as the sheet shows them, with the decimal symbol the run used.
RunTexts RunTextsOf(const verification::Sheet& sheet, const std::string& decimalSeparator);

// The rows of the 0 °C and 100 °C grids within the reading count, of the four-wire grid or of the
// two three-wire grids (Ra, Rb), as the fill read them; none at the third point, which has no
// grid. Throws InputError when the reading count is not a whole number from 1 to 6.
std::array<std::vector<Row>, 3> GridRowsOf(const verification::Sheet& sheet, Wiring wiring);

}  // namespace uncertainty
