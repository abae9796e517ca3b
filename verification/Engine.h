// The verification engine: the window's handlers on a sheet of named field texts. Texts go in, the
// thermometry calculations run, texts come out, in the order the operator sees them written.
//
//   the run                 Button1Click              (Run.cpp)
//   the fill buttons        Button3Click, Button4Click (Fill.cpp)
//   the standard selection  FormCreate, ComboBox3Change, LoadStandard, PrepareCertificate
//                                                      (StandardSelection.cpp)
//
// Each handler runs to its end or throws the calc::Error that ends it (a text that is not a number,
// a floating-point fault, a refused input); every field it wrote before keeps its new text. The
// maths library's reports go to the sink of calc/MathLib.h.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "calc/Extended.h"
#include "verification/Sheet.h"
#include "calc/Standard.h"
#include "verification/Standards.h"

namespace verification {

class Engine {
 public:
  explicit Engine(std::vector<StandardEntry> standards = BuiltInStandards());

  // The decimal separator of every number text, one UTF-8 character ("." when empty).
  void setDecimalSeparator(std::string sep);
  const std::string& decimalSeparator() const { return sep_; }

  // The standards of the list, in the order of its entries. Replacing the list keeps the standard
  // loaded last by its serial (none when the new list lacks it); the certificate in use stays as it
  // is until the next load.
  const std::vector<StandardEntry>& standards() const { return standards_; }
  void setStandards(std::vector<StandardEntry> standards);

  // The certificate in use: all zero until a standard is loaded.
  const calc::StandardCertificate& currentCertificate() const { return CurrentCertificate; }
  // The list index of the standard loaded last, -1 when none has been.
  int loadedStandard() const { return loadedStandard_; }

  // The field whose text ended the last handler: a text that is not a number, a reading count that is
  // refused, a grid row that does not match the count. None after a floating-point fault or a
  // handler that ran to its end.
  std::optional<Field> failedField() const { return failedField_; }

  // ---- the handlers ----
  void Button1Click(Sheet& sheet);     // the verification run
  void Button3Click(Sheet& sheet);     // four-wire fill
  void Button4Click(Sheet& sheet);     // three-wire fill
  void ComboBox3Change(Sheet& sheet);  // a standard picked (or none: the typed text selects none)
  void FormCreate(Sheet& sheet);       // the window's creation

  // Copies the certificate in force of the standard at index into the certificate in use and shows
  // its captions; any other index does nothing.
  void LoadStandard(Sheet& sheet, int index);

  // The fill's arithmetic on readings given as texts rather than typed into a grid (a station's):
  // each read by the number-text rules with the decimal separator in use, added in the order given
  // as the fill adds a column, ((r1 + r2) + r3) + …, in extended precision, the sum divided by
  // their number, and the mean written into the field by the number-text rule, as the four-wire
  // fill writes Edit1 … Edit4 (which it does through this arithmetic too). One to six readings,
  // none of them zero (a row without a reading, to the fill), else calc::InputError with the
  // fill's words; a text that is not a number throws calc::ConversionError.
  void WriteMean(Sheet& sheet, Field field, const std::vector<std::string>& readings) const;
  // The run's first step: reloads the selected standard (or the one loaded last when the typed text
  // selects none), then a checked "use the measured value" replaces Rtp by Edit109.
  void PrepareCertificate(Sheet& sheet);

 private:
  long double readReal(const Sheet& sheet, Field field) const;
  long double readReal(const std::string& text) const;
  void writeReal(Sheet& sheet, Field field, calc::Extended value) const;
  void fixDecimals(Sheet& sheet, Field field, const char* picture) const;
  int readCount(const Sheet& sheet) const;
  calc::Extended readColumnSum(const Sheet& sheet, const std::array<Field, 6>& column, int count) const;
  void writeMean(Sheet& sheet, Field field, calc::Extended sum, int count) const;

  std::vector<StandardEntry> standards_;
  calc::StandardCertificate CurrentCertificate{};
  int loadedStandard_ = -1;
  std::string sep_ = ".";
  mutable std::optional<Field> failedField_;
};

}  // namespace verification
