// The choice of the standard thermometer and the certificate in use.
#include "verification/Engine.h"

namespace verification {

void Engine::LoadStandard(Sheet& sheet, int index) {
  if (index < 0 || index >= static_cast<int>(standards_.size())) return;
  const StandardEntry& standard = standards_[static_cast<std::size_t>(index)];
  CurrentCertificate = standard.certificate;
  loadedStandard_ = index;
  sheet.setText(Field::Label27, standard.captions[0]);
  sheet.setText(Field::Label28, standard.captions[1]);
  sheet.setText(Field::Label29, standard.captions[2]);
  sheet.setText(Field::Label30, standard.captions[3]);
}

void Engine::ComboBox3Change(Sheet& sheet) {
  failedField_.reset();
  LoadStandard(sheet, sheet.itemIndex(Field::ComboBox3));
}

void Engine::FormCreate(Sheet& sheet) {
  failedField_.reset();
  sheet.setItemIndex(Field::ComboBox3, 0);
  // The labels show the first standard from the start, so its certificate is the one in use from
  // the start.
  LoadStandard(sheet, 0);
}

// Every run starts from the certificate in force of the standard the window shows: the selected
// entry, or the one loaded last while the operator's text selects none. Only then does a checked
// "use the measured value" replace Rtp, so unchecking it always brings the certificate's Rtp back.
void Engine::PrepareCertificate(Sheet& sheet) {
  failedField_.reset();
  const int index = sheet.itemIndex(Field::ComboBox3);
  LoadStandard(sheet, index >= 0 ? index : loadedStandard_);
  if (sheet.checked(Field::CheckBox1))
    CurrentCertificate.Rtp = calc::ToDouble(readReal(sheet, Field::Edit109));
}

}  // namespace verification
