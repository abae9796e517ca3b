// The binding of the window's controls to the verification sheet: each field name of the sheet is
// the control of that name, and every read or write goes straight to the control, so the operator
// sees each result the moment the engine writes it. The sheet holds data words; the controls show
// them in the window's language.
#pragma once

#include <array>

#include "verification/Sheet.h"

#include <QString>

class QLabel;
class QWidget;

// The object name of the control bound to a field ("Edit12"): the field's name as Qt text.
QString FieldObjectName(verification::Field field);

// The caption of an edit field as the operator reads it on the first page, in the window's
// language: "t℃ △ti*", "有效温度范围", "四线 0℃ Ri*标准 第3行" (verification::CaptionOf, each word
// shown as the window's label shows it). Empty for a field that is no edit field.
QString FieldCaptionText(verification::Field field);

// A label takes the size of its text, keeping its place. Should the text then come closer than a
// few pixels to a control level with it on its right (a caption longer in another language than
// the one designed), the label moves left to keep clear of it, as far as the control on its left
// allows, so the caption stays beside its field rather than over it.
void FitLabelToText(QLabel& label);

class WidgetSheet final : public verification::Sheet {
 public:
  // Finds every field's control among the children of window by its object name.
  explicit WidgetSheet(QWidget* window);

  std::string text(verification::Field field) const override;
  void setText(verification::Field field, const std::string& text) override;
  bool checked(verification::Field field) const override;
  int itemIndex(verification::Field field) const override;
  void setItemIndex(verification::Field field, int index) override;

  // The control bound to a field.
  QWidget* widget(verification::Field field) const { return widgets_[static_cast<std::size_t>(field)]; }

 private:
  enum class Kind : unsigned char { Edit, List, Label, Check, Other };
  std::array<QWidget*, verification::kFieldCount> widgets_{};
  std::array<Kind, verification::kFieldCount> kinds_{};
  // The engine writes its words (verdicts, valid ranges) as data; in another language than the
  // window's own they are shown translated and read back as the data words.
  bool translate_ = false;
};
