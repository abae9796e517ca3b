#include "SheetBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <stdexcept>

using verification::Field;

WidgetSheet::WidgetSheet(QWidget* window) {
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const std::string_view name = verification::FieldName(static_cast<Field>(i));
    QWidget* control = window->findChild<QWidget*>(
        QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    if (!control) throw std::logic_error("The window has no control " + std::string(name));
    widgets_[i] = control;
  }
}

// Edit fields and labels hold their text; the fixed lists give the selected item's text, the
// standard box the text of its edit box.
std::string WidgetSheet::text(Field field) const {
  QWidget* control = widget(field);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text().toStdString();
  if (auto* box = qobject_cast<QComboBox*>(control)) return box->currentText().toStdString();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text().toStdString();
  if (auto* check = qobject_cast<QCheckBox*>(control)) return check->text().toStdString();
  return {};
}

void WidgetSheet::setText(Field field, const std::string& text) {
  QWidget* control = widget(field);
  const QString value = QString::fromStdString(text);
  if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->setText(value);
  else if (auto* label = qobject_cast<QLabel*>(control)) label->setText(value);
  else throw std::logic_error("Only edit fields and labels are written");
}

bool WidgetSheet::checked(Field field) const {
  auto* check = qobject_cast<QCheckBox*>(widget(field));
  return check && check->isChecked();
}

int WidgetSheet::itemIndex(Field field) const {
  auto* box = qobject_cast<QComboBox*>(widget(field));
  return box ? box->currentIndex() : -1;
}

void WidgetSheet::setItemIndex(Field field, int index) {
  if (auto* box = qobject_cast<QComboBox*>(widget(field))) box->setCurrentIndex(index);
}
