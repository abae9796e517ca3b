#include "ui/SheetBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "translations/Language.h"

using verification::Field;

namespace {

// The words of the fields that have no label of their own (verification::CaptionOf), for the
// translation; the other words are the texts of the window's labels and translated with them.
[[maybe_unused]] constexpr const char* kOwnWords[] = {QT_TRANSLATE_NOOP("TForm1", "读数次数"),
                                                      QT_TRANSLATE_NOOP("TForm1", "实测Rtp")};

// The pixels a caption's text keeps clear of the control beside it.
constexpr int kClearance = 3;

}  // namespace

QString FieldObjectName(Field field) {
  const std::string_view name = verification::FieldName(field);
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString FieldCaptionText(Field field) {
  const verification::FieldCaption caption = verification::CaptionOf(field);
  QStringList words;
  for (std::string_view word : caption.words)
    if (!word.empty()) words << QCoreApplication::translate("TForm1", std::string(word).c_str());
  QString text = words.join(QLatin1Char(' '));
  // A caption that leads into its field ends in a colon on the page; a name does not.
  while (text.endsWith(QChar(0xFF1A)) || text.endsWith(QLatin1Char(':'))) text.chop(1);
  text = text.trimmed();
  if (caption.reading > 0)
    text = QCoreApplication::translate("TForm1", "%1 第%2行").arg(text).arg(caption.reading);
  return text;
}

void FitLabelToText(QLabel& label) {
  label.adjustSize();
  const QWidget* parent = label.parentWidget();
  if (!parent || label.text().isEmpty()) return;
  // Where the text's pixels are: drawn from the label's top left corner.
  const QFontMetrics metrics(label.font());
  const QRect contents = label.contentsRect();
  const QRect ink = metrics.tightBoundingRect(label.text())
                        .translated(label.pos() + QPoint(contents.left(), contents.top() + metrics.ascent()));
  const int middle = ink.center().y();
  int right = std::numeric_limits<int>::max();  // the nearest control level with the text on its right
  int left = 0;                                 // the end of the one on its left, or the parent's edge
  for (const QWidget* sibling : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QRect place = sibling->geometry();
    if (sibling == &label || middle < place.top() || middle > place.bottom()) continue;
    if (place.left() > label.x()) right = std::min(right, place.left());
    else if (place.right() < label.x()) left = std::max(left, place.right() + 1);
  }
  const int shift = ink.right() + kClearance + 1 - right;
  if (shift > 0 && ink.left() - shift >= left + kClearance) label.move(label.x() - shift, label.y());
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
    case Kind::Label: {
      // The standard's captions: the label grows with a longer text rather than cut it off.
      auto* label = static_cast<QLabel*>(control);
      label->setText(value);
      FitLabelToText(*label);
      return;
    }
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
