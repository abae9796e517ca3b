// The sheet the handlers work on: the texts, the check mark and the selected standard of the named
// fields. The window binds its controls to a sheet (each read and write goes straight to the
// control); the command line and the tests use TextSheet, which keeps the texts itself.
#pragma once

#include <array>
#include <string>

#include "verification/Fields.h"

namespace verification {

class Sheet {
 public:
  virtual ~Sheet() = default;

  // The whole text of a field, UTF-8: an edit field's or a label's text, the selected item of a
  // fixed list (ComboBox1, ComboBox2), the edit text of the standard box (ComboBox3).
  virtual std::string text(Field field) const = 0;
  // Replaces the whole text of an edit field or a label at once. Writing starts nothing.
  virtual void setText(Field field, const std::string& text) = 0;
  // The check mark of a check box (CheckBox1).
  virtual bool checked(Field field) const = 0;
  // The selected entry of a list (ComboBox3), -1 when the typed text selects none.
  virtual int itemIndex(Field field) const = 0;
  // Selects an entry from code; this does not raise the list's change handler.
  virtual void setItemIndex(Field field, int index) = 0;
};

// A sheet that keeps its own texts: every field starts empty, unchecked, with no entry selected.
class TextSheet final : public Sheet {
 public:
  std::string text(Field field) const override { return texts_[slot(field)]; }
  void setText(Field field, const std::string& text) override { texts_[slot(field)] = text; }
  bool checked(Field field) const override { return checked_[slot(field)]; }
  void setChecked(Field field, bool on) { checked_[slot(field)] = on; }
  int itemIndex(Field field) const override { return index_[slot(field)]; }
  void setItemIndex(Field field, int index) override { index_[slot(field)] = index; }

  // The text without a copy.
  const std::string& textRef(Field field) const { return texts_[slot(field)]; }

 private:
  static std::size_t slot(Field field) { return static_cast<std::size_t>(field); }
  std::array<std::string, kFieldCount> texts_{};
  std::array<bool, kFieldCount> checked_{};
  std::array<int, kFieldCount> index_ = [] {
    std::array<int, kFieldCount> none{};
    none.fill(-1);
    return none;
  }();
};

}  // namespace verification
