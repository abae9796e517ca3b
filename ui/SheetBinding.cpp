#include "ui/SheetBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <stdexcept>

#include "translations/Language.h"

using verification::Field;

QString FieldObjectName(Field field) {
  const std::string_view name = verification::FieldName(field);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

WidgetSheet::WidgetSheet(QWidget* window)
    : translate_(language::CurrentLanguage() != language::Language::Chinese) {
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const QString name = FieldObjectName(static_cast<Field>(i));
    QWidget* control = window->findChild<QWidget*>(name);
    if (!control) throw std::logic_error("The window has no control " + name.toStdString());
    widgets_[i] = control;
    // The kind of each control is looked up once, not at every read and write of a run.
    kinds_[i] = qobject_cast<QLineEdit*>(control)   ? Kind::Edit
                : qobject_cast<QComboBox*>(control) ? Kind::List
                : qobject_cast<QLabel*>(control)    ? Kind::Label
                : qobject_cast<QCheckBox*>(control) ? Kind::Check
                                                    : Kind::Other;
  }
}

// Edit fields and labels hold their text; the fixed lists give the selected item's text, the
// standard box the text of its edit box.
std::string WidgetSheet::text(Field field) const {
  QWidget* control = widget(field);
  switch (kinds_[static_cast<std::size_t>(field)]) {
    case Kind::Edit: {
      const QString shown = static_cast<QLineEdit*>(control)->text();
      return (translate_ ? language::DataText(shown) : shown).toStdString();
    }
    case Kind::List: return static_cast<QComboBox*>(control)->currentText().toStdString();
    case Kind::Label: return static_cast<QLabel*>(control)->text().toStdString();
    case Kind::Check: return static_cast<QCheckBox*>(control)->text().toStdString();
    case Kind::Other: break;
  }
  return {};
}

void WidgetSheet::setText(Field field, const std::string& text) {
  QWidget* control = widget(field);
  const QString data = QString::fromStdString(text);
  const QString value = translate_ ? language::DisplayText(data) : data;
  switch (kinds_[static_cast<std::size_t>(field)]) {
    case Kind::Edit: static_cast<QLineEdit*>(control)->setText(value); return;
    case Kind::Label: static_cast<QLabel*>(control)->setText(value); return;
    default: throw std::logic_error("Only edit fields and labels are written");
  }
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
