// The fill buttons: the mean of the repeated readings of each grid column goes into the input field
// of the 0 °C and 100 °C rows.
#include "verification/Engine.h"

namespace verification {

void Engine::Button3Click(Sheet& sheet) {
  failedField_.reset();
  const int n = readCount(sheet);
  for (std::size_t column = 0; column < kGridTargets.size(); ++column)
    writeMean(sheet, kGridTargets[column], readColumnSum(sheet, kFourWireGrid[column], n), n);
}

void Engine::Button4Click(Sheet& sheet) {
  failedField_.reset();
  const int n = readCount(sheet);
  for (std::size_t column = 0; column < kGridTargets.size(); ++column) {
    // Three-wire readings taken twice: 2·mean(Ra) − mean(Rb) cancels the lead resistance.
    const calc::Extended doubledA = readColumnSum(sheet, kThreeWireGridA[column], n) / n * 2;
    writeReal(sheet, kGridTargets[column], doubledA - readColumnSum(sheet, kThreeWireGridB[column], n) / n);
  }
}

}  // namespace verification
