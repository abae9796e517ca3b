// The window under an English locale: captions, menus, verdicts and valid ranges in English, while
// the engine and the records keep their data words, so a record saved in one language reads the
// same in the other; the fields named by their English captions; every text of the first page and
// the records page whole. The C locale keeps the window Chinese.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include "db/Database.h"
#include "db/Records.h"
#include "db/Standards.h"
#include "translations/Language.h"
#include "platform/Platform.h"
#include "records/RecordsPage.h"
#include "records/SaveRecordDialog.h"
#include "ui/Unit1.h"
#include "verification/Fields.h"

namespace {

QString text(const TForm1& form, const char* name) { return form.findChild<QLineEdit*>(name)->text(); }

TEST(English, CaptionsVerdictsAndRangesInEnglishRecordsKeepDataWords) {
  ASSERT_EQ(language::ChooseLanguage(QString(), QLocale::system()), language::Language::English);
  TForm1 form;
  QStringList errors;
  form.setErrorBox([&](const QString& message) { errors << message; });
  EXPECT_EQ(form.findChild<QPushButton*>("Button1")->text(), "Compute");
  EXPECT_EQ(form.findChild<QPushButton*>("Button2")->text(), "Close");
  QStringList menus;
  for (QAction* menu : form.menuBar()->actions()) menus << menu->text();
  EXPECT_FALSE(menus.join("").contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << menus.join('|').toStdString();
  EXPECT_EQ(form.laboratoryName(), "Temperature Metrology Laboratory");

  form.findChild<QPushButton*>("Button1")->click();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  EXPECT_EQ(text(form, "Edit17"), "Pass");
  EXPECT_EQ(text(form, "Edit31"), "Fail");
  EXPECT_GT(form.findChild<QLineEdit*>("Edit31")->palette().color(QPalette::Text).red(), 150) << "a failure in red";
  EXPECT_FALSE(text(form, "Edit7").contains(QRegularExpression("[\\x{4e00}-\\x{9fff}]"))) << text(form, "Edit7").toStdString();
  EXPECT_EQ(text(form, "Edit10"), "0.0042");

  // Saved in English, the record holds the data words and reads the same in either language.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto database = std::shared_ptr<db::Database>(db::Database::open(db::ParseLocation(folder.filePath("v.sqlite"))));
  form.setMessageBox([&](const QString& message) { errors << message; });
  form.useDatabase(database);
  form.findChild<QPushButton*>("Button1")->click();
  form.setSaveDetails([](records::SaveRecordDialog& dialog) {
    dialog.setSerial("EN-1");
    return true;
  });
  form.saveRecord();
  ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  const std::optional<record::VerificationRecord> record = db::ReadRecord(*database, form.lastRecordId());
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->fields.value("Edit17"), "合格");
  EXPECT_EQ(record->fields.value("Edit31"), "不合格");
  EXPECT_EQ(record->fields.value("Edit7"), "绕线元件-100～450,膜式元件-30～300");
  EXPECT_EQ(record->overallVerdict, "不合格");

  // Reopened in English: the stored words are recognised, so nothing counts as a difference.
  QStringList said;
  form.setMessageBox([&](const QString& message) { said << message; });
  form.openRecord(*record);
  EXPECT_TRUE(said.isEmpty()) << said.join('|').toStdString();
}

TEST(English, CLocaleKeepsChinese) {
  EXPECT_EQ(language::ChooseLanguage(QString(), QLocale(QLocale::C)), language::Language::Chinese);
  EXPECT_EQ(language::ChooseLanguage(QString(), QLocale(QLocale::German, QLocale::Germany)),
            language::Language::Chinese);
}


// ---- the fields named in English ----------------------------------------------------------------

bool HasChinese(const QString& text) {
  static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}\\x{3000}-\\x{303f}\\x{ff00}-\\x{ffef}]"));
  return text.contains(han);
}

// Every edit field has a caption of its own in English; the status bar names a field after an error
// box in English, a reopened record's differing results are named by their English captions, and
// Qt's own buttons speak English.
TEST(English, FieldsAreNamedByTheirEnglishCaptions) {
  QSet<QString> names;
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<verification::Field>(i);
    if (!verification::CaptionOf(field).words[0].empty()) {
      const QString caption = FieldCaptionText(field);
      EXPECT_FALSE(caption.isEmpty() || HasChinese(caption) || names.contains(caption))
          << FieldObjectName(field).toStdString() << ": \"" << caption.toStdString() << '"';
      names << caption;
    }
  }
  EXPECT_EQ(names.size(), 109);

  TForm1 form;
  QStringList errors;
  QStringList messages;
  form.setErrorBox([&](const QString& message) { errors << message; });
  form.setMessageBox([&](const QString& message) { messages << message; });
  form.findChild<QLineEdit*>("Edit5")->setText(" 37,6 ");
  form.findChild<QPushButton*>("Button1")->click();
  EXPECT_EQ(errors, QStringList{"' 37,6 ' is not a valid floating point value"});
  EXPECT_EQ(form.statusNotice(), QStringLiteral("Invalid input: t℃ Ri* std"));
  form.findChild<QLineEdit*>("Edit5")->setText("37.65855");

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  auto database = std::shared_ptr<db::Database>(db::Database::open(db::ParseLocation(folder.filePath("v.sqlite"))));
  form.useDatabase(database);
  form.setSaveDetails([](records::SaveRecordDialog& dialog) {
    dialog.setSerial("EN-2");
    return true;
  });
  form.findChild<QPushButton*>("Button1")->click();
  form.saveRecord();
  const std::optional<record::VerificationRecord> saved = db::ReadRecord(*database, form.lastRecordId());
  ASSERT_TRUE(saved.has_value());
  db::Certificate recalibrated;
  recalibrated.a8 = -2.5e-4;
  recalibrated.b8 = -2.8e-5;
  recalibrated.rtp = 25.9480;
  recalibrated.w100 = 1.39267;
  recalibrated.calibrated = QDate(2026, 11, 2);
  db::AddCertificate(*database, db::ReadStandards(*database).front().id, recalibrated);
  form.reloadStandards();
  form.openRecord(*saved);
  ASSERT_EQ(messages.size(), 1) << messages.join('|').toStdString();
  const QString deviation = text(form, "Edit23");
  ASSERT_NE(saved->fields.value("Edit23"), deviation) << "the new certificate changes Table 1's deviation at 0 ℃";
  EXPECT_TRUE(messages.front().contains(
      QStringLiteral("0℃ Table 1 △ti: %1 → %2").arg(saved->fields.value("Edit23"), deviation)))
      << messages.front().toStdString();
  EXPECT_FALSE(HasChinese(messages.front()) || messages.front().contains("Edit")) << messages.front().toStdString();

  // Nothing of Qt's Chinese in the English window.
  QStringList buttons;
  QTimer::singleShot(0, [&buttons] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    box->button(QMessageBox::No)->click();
  });
  EXPECT_FALSE(platform::AskQuestion(&form, QStringLiteral("Print it all the same?")));
  ASSERT_EQ(buttons.size(), 2);
  for (const QString& button : buttons) EXPECT_FALSE(HasChinese(button)) << button.toStdString();
}

// ---- every text whole ---------------------------------------------------------------------------

// The pixels a caption's text keeps clear of a control beside it (the Chinese layout keeps four).
constexpr int kClearance = 3;

// The width a text takes in a control's font.
int Advance(const QWidget& control, const QString& text) {
  return QFontMetrics(control.font()).horizontalAdvance(text);
}

// Where a control shows something: a label the ink of its text, drawn from its top left corner;
// any other control its whole area.
QRect Drawn(const QWidget& control) {
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    const QFontMetrics metrics(label->font());
    const QRect contents = label->contentsRect();
    return metrics.tightBoundingRect(label->text())
        .translated(label->pos() + QPoint(contents.left(), contents.top() + metrics.ascent()));
  }
  return control.geometry();
}

// The texts of the controls against the room each control has for them: a text wider than its room
// is cut off. Every fault is collected, so one run names them all.
class Fit {
 public:
  void text(const QWidget& control, const QString& name, const QString& text, int room) {
    if (text.isEmpty() || Advance(control, text) <= room) return;
    problems_ << QStringLiteral("%1 \"%2\": %3 px in %4 px").arg(name, text).arg(Advance(control, text)).arg(room);
  }
  void label(const QLabel& label) { text(label, label.objectName(), label.text(), label.contentsRect().width()); }
  void button(const QPushButton& button) {
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    text(button, button.objectName(), button.text(),
         button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width());
  }
  void checkBox(const QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    text(box, box.objectName(), box.text(), box.style()->subElementRect(QStyle::SE_CheckBoxContents, &option, &box).width());
  }
  // Every item of a list, as the closed list shows the one chosen.
  void comboBox(const QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = box.isEditable();
    const int room = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width();
    for (int i = 0; i < box.count(); ++i) text(box, box.objectName(), box.itemText(i), room);
  }
  void lineEdit(const QLineEdit& edit) {
    QStyleOptionFrame option;
    option.initFrom(&edit);
    option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
    const QMargins margins = edit.textMargins();
    constexpr int kEditMargin = 2;  // QLineEdit's own margin each side of its text
    text(edit, edit.objectName(), edit.text(),
         edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).width() - margins.left() -
             margins.right() - 2 * kEditMargin);
  }
  // A group box's title, from where the style puts it to the box's right edge.
  void groupBox(const QGroupBox& box) {
    QStyleOptionGroupBox option;
    option.initFrom(&box);
    option.text = box.title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
    text(box, box.objectName(), box.title(), box.width() - title.left());
  }
  // Every shown column's header, with room for the sort mark: a click on any header sorts by it.
  void header(const QHeaderView& header, const QAbstractItemModel& model) {
    for (int section = 0; section < header.count(); ++section) {
      if (header.isSectionHidden(section)) continue;
      QStyleOptionHeader option;
      option.initFrom(&header);
      option.rect = QRect(0, 0, header.sectionSize(section), header.height());
      option.section = section;
      option.text = model.headerData(section, Qt::Horizontal).toString();
      option.sortIndicator = QStyleOptionHeader::SortDown;
      option.state |= QStyle::State_Horizontal;
      text(header, QStringLiteral("header %1").arg(section), option.text,
           header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header).width());
    }
  }
  // Two controls of one parent: none covers the other, and a label's text keeps clear of a control
  // level with it. Captions over a column sit close on its first field by design.
  void apart(const QWidget& one, const QWidget& other) {
    const QRect a = Drawn(one);
    const QRect b = Drawn(other);
    const bool oneLabel = qobject_cast<const QLabel*>(&one) != nullptr;
    const bool otherLabel = qobject_cast<const QLabel*>(&other) != nullptr;
    const auto runsInto = [](const QRect& text, const QRect& control) {
      const int middle = text.center().y();
      return middle >= control.top() && middle <= control.bottom() &&
             text.adjusted(-kClearance, 0, kClearance, 0).intersects(control);
    };
    if (oneLabel || otherLabel ? (oneLabel && runsInto(a, b)) || (otherLabel && runsInto(b, a)) : a.intersects(b))
      problems_ << QStringLiteral("%1 runs into %2").arg(one.objectName(), other.objectName());
  }
  // A control that reaches past its parent is cut off there; a label's text keeps clear of the
  // frame of its group.
  void inside(const QWidget& control) {
    const QRect room = control.parentWidget()->rect();
    if (!room.contains(control.geometry()) ||
        (qobject_cast<const QLabel*>(&control) && !room.adjusted(kClearance, 0, -kClearance, 0).contains(Drawn(control))))
      problems_ << QStringLiteral("%1 reaches past %2").arg(control.objectName(), control.parentWidget()->objectName());
  }
  const QStringList& problems() const { return problems_; }

 private:
  QStringList problems_;
};

// The first page, with the valid range of every class, and the records page: every label, button,
// check box, list item, group title, result and header shows whole, and no control of the first
// page covers another.
TEST(English, EveryTextOfThePagesShowsWhole) {
  TForm1 form;
  QStringList errors;
  form.setErrorBox([&](const QString& message) { errors << message; });
  form.setMessageBox([&](const QString& message) { errors << message; });
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  form.useDatabase(std::shared_ptr<db::Database>(db::Database::open(db::ParseLocation(folder.filePath("v.sqlite")))));
  form.show();
  Fit fit;

  auto* page = form.findChild<QWidget*>("TabSheet1");
  auto* classes = form.findChild<QComboBox*>("ComboBox2");
  for (int i = 0; i < classes->count(); ++i) {
    classes->setCurrentIndex(i);
    form.findChild<QPushButton*>("Button1")->click();
    for (const QLineEdit* edit : page->findChildren<QLineEdit*>())
      if (edit->objectName().startsWith(QLatin1String("Edit"))) fit.lineEdit(*edit);
  }
  ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();

  QList<QWidget*> controls;
  for (QWidget* control : page->findChildren<QWidget*>()) {
    if (!control->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(control)) fit.label(*label);
    else if (auto* button = qobject_cast<QPushButton*>(control)) fit.button(*button);
    else if (auto* box = qobject_cast<QCheckBox*>(control)) fit.checkBox(*box);
    else if (auto* list = qobject_cast<QComboBox*>(control)) fit.comboBox(*list);
    else if (auto* group = qobject_cast<QGroupBox*>(control)) fit.groupBox(*group);
    else if (!qobject_cast<QLineEdit*>(control)) continue;
    // The controls the layout places (not the parts of a list or a field).
    if (control->parentWidget() != page && !qobject_cast<QGroupBox*>(control->parentWidget())) continue;
    controls << control;
    fit.inside(*control);
  }
  ASSERT_GT(controls.size(), 150);
  for (int i = 0; i < controls.size(); ++i)
    for (int j = i + 1; j < controls.size(); ++j)
      if (controls[i]->parentWidget() == controls[j]->parentWidget()) fit.apart(*controls[i], *controls[j]);

  form.findChild<QTabWidget*>("PageControl1")->setCurrentWidget(form.findChild<QWidget*>("TabSheet3"));
  records::RecordsPage* records = form.recordsPage();
  QApplication::processEvents();
  for (QWidget* control : records->findChildren<QWidget*>()) {
    if (!control->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(control)) fit.label(*label);
    else if (auto* button = qobject_cast<QPushButton*>(control)) fit.button(*button);
    else if (auto* box = qobject_cast<QCheckBox*>(control)) fit.checkBox(*box);
  }
  auto* table = records->findChild<QTableView*>("RecordsTable");
  ASSERT_GT(table->model()->columnCount(), 5);
  fit.header(*table->horizontalHeader(), *table->model());

  EXPECT_TRUE(fit.problems().isEmpty()) << fit.problems().join('\n').toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("LC_ALL", "en_US.UTF-8");
  qputenv("LANG", "en_US.UTF-8");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  language::InstallTranslator(language::ChooseLanguage(QString(), QLocale::system()));
  platform::SetUpLookAndFeel();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
