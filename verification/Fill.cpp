// The fill buttons: the mean of the repeated readings of each grid column goes into the input field
// of the 0 °C and 100 °C rows.
#include "verification/Engine.h"

namespace verification {
namespace {

using F = Field;
// A reading grid: its four columns, each from row 1 to row 6. The columns are the standard at 0 °C,
// the standard at 100 °C, the thermometer under test at 0 °C and at 100 °C.
using Grid = std::array<std::array<Field, 6>, 4>;

constexpr Grid kFourWire{{{F::Edit36, F::Edit38, F::Edit40, F::Edit39, F::Edit42, F::Edit41},
                          {F::Edit37, F::Edit43, F::Edit44, F::Edit45, F::Edit46, F::Edit47},
                          {F::Edit48, F::Edit49, F::Edit50, F::Edit51, F::Edit52, F::Edit53},
                          {F::Edit59, F::Edit58, F::Edit57, F::Edit56, F::Edit55, F::Edit54}}};
constexpr Grid kThreeWireA{{{F::Edit60, F::Edit62, F::Edit64, F::Edit63, F::Edit66, F::Edit65},
                            {F::Edit61, F::Edit67, F::Edit68, F::Edit69, F::Edit70, F::Edit71},
                            {F::Edit72, F::Edit73, F::Edit74, F::Edit75, F::Edit76, F::Edit77},
                            {F::Edit83, F::Edit82, F::Edit81, F::Edit80, F::Edit79, F::Edit78}}};
constexpr Grid kThreeWireB{{{F::Edit84, F::Edit86, F::Edit88, F::Edit87, F::Edit90, F::Edit89},
                            {F::Edit85, F::Edit91, F::Edit92, F::Edit93, F::Edit94, F::Edit95},
                            {F::Edit96, F::Edit97, F::Edit98, F::Edit99, F::Edit100, F::Edit101},
                            {F::Edit107, F::Edit106, F::Edit105, F::Edit104, F::Edit103, F::Edit102}}};
// The input field each column feeds.
constexpr std::array<Field, 4> kTargets{F::Edit1, F::Edit3, F::Edit2, F::Edit4};

}  // namespace

void Engine::Button3Click(Sheet& sheet) {
  failedField_.reset();
  const int n = readCount(sheet);
  for (std::size_t column = 0; column < kTargets.size(); ++column)
    writeReal(sheet, kTargets[column], readColumnSum(sheet, kFourWire[column], n) / n);
}

void Engine::Button4Click(Sheet& sheet) {
  failedField_.reset();
  const int n = readCount(sheet);
  for (std::size_t column = 0; column < kTargets.size(); ++column) {
    // Three-wire readings taken twice: 2·mean(Ra) − mean(Rb) cancels the lead resistance.
    const calc::Extended doubledA = readColumnSum(sheet, kThreeWireA[column], n) / n * 2;
    writeReal(sheet, kTargets[column], doubledA - readColumnSum(sheet, kThreeWireB[column], n) / n);
  }
}

}  // namespace verification
