// The window as the operator finds it, the fill buttons and closing.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

#include "translations/Language.h"
#include "platform/Platform.h"
#include "verification/Fields.h"
#include "verification/Inputs.h"
#include "vestrel/Version.h"
#include "tests/ui/WindowFixture.h"

namespace {

struct FieldDefault {
  const char* name;
  const char* text;
  bool readOnly;
};

// The input and certificate fields, and a sample of the read-only output fields.
const FieldDefault kFieldDefaults[] = {
    {"Edit1", "25.9470", false},  {"Edit2", "100.0011", false}, {"Edit3", "36.1368", false},
    {"Edit4", "138.5010", false}, {"Edit5", "37.65855", false}, {"Edit6", "146.2800", false},
    {"Edit108", "4", false},      {"Edit109", "25.9476", false}, {"Edit35", "120", true},
    {"Edit7", "", true},          {"Edit10", "", true},         {"Edit17", "", true},
    {"Edit23", "", true},         {"Edit32", "", true},         {"Edit19", "", true},
    {"Edit16", "", true},         {"Edit34", "", true},
};

// Each reading grid's fields, column by column from row 1 to row 6, and the readings of rows 1 to 4.
struct GridDefault {
  const char* fields[4][6];
  const char* readings[4];
};
const GridDefault kGrids[] = {
    {{{"Edit36", "Edit38", "Edit40", "Edit39", "Edit42", "Edit41"},
      {"Edit37", "Edit43", "Edit44", "Edit45", "Edit46", "Edit47"},
      {"Edit48", "Edit49", "Edit50", "Edit51", "Edit52", "Edit53"},
      {"Edit59", "Edit58", "Edit57", "Edit56", "Edit55", "Edit54"}},
     {"25.9470", "36.1368", "100.0011", "138.5010"}},
    {{{"Edit60", "Edit62", "Edit64", "Edit63", "Edit66", "Edit65"},
      {"Edit61", "Edit67", "Edit68", "Edit69", "Edit70", "Edit71"},
      {"Edit72", "Edit73", "Edit74", "Edit75", "Edit76", "Edit77"},
      {"Edit83", "Edit82", "Edit81", "Edit80", "Edit79", "Edit78"}},
     {"25.9470", "36.1368", "100.0031", "138.5135"}},
    {{{"Edit84", "Edit86", "Edit88", "Edit87", "Edit90", "Edit89"},
      {"Edit85", "Edit91", "Edit92", "Edit93", "Edit94", "Edit95"},
      {"Edit96", "Edit97", "Edit98", "Edit99", "Edit100", "Edit101"},
      {"Edit107", "Edit106", "Edit105", "Edit104", "Edit103", "Edit102"}},
     {"25.9470", "36.1368", "100.0051", "138.5260"}},
};

struct Geometry {
  const char* name;
  QRect rect;
};
const Geometry kGeometrySample[] = {
    {"PageControl1", {0, 0, 929, 593}}, {"GroupBox1", {613, 1, 302, 161}},
    {"GroupBox2", {453, 255, 463, 309}}, {"GroupBox6", {5, 379, 441, 185}},
    {"Button1", {718, 192, 75, 57}},     {"Button3", {517, 192, 139, 25}},
    {"Edit108", {462, 197, 25, 35}},     {"Edit1", {42, 80, 100, 21}},
    {"Edit33", {193, 235, 205, 21}},     {"Edit34", {400, 256, 54, 21}},
    {"Edit102", {330, 151, 100, 21}},    {"ComboBox3", {49, 39, 96, 21}},
    {"CheckBox1", {21, 115, 116, 17}},
};

}  // namespace

TEST_F(WindowTest, StartsWithTheDefaultTextsAndSelections) {
  EXPECT_EQ(form->windowTitle(), "VestrelV2.1");
  // The designed client area of 931 × 614 below the menu bar: the window grows by the bar's height
  // and every control keeps its designed place under it.
  const int menu = form->menuBar()->sizeHint().height();
  EXPECT_EQ(form->size(), QSize(931, 614 + menu));
  EXPECT_EQ(form->pos(), QPoint(192, 112));
  form->show();
  EXPECT_EQ(find<QWidget>("PageControl1")->mapTo(form.get(), QPoint(0, 0)), QPoint(0, menu));
  EXPECT_EQ(find<QWidget>("PageControl1")->size(), QSize(929, 593));
  for (const FieldDefault& field : kFieldDefaults) {
    SCOPED_TRACE(field.name);
    EXPECT_EQ(text(field.name), QString::fromUtf8(field.text));
    EXPECT_EQ(find(field.name)->isReadOnly(), field.readOnly);
  }
  for (const GridDefault& grid : kGrids) {
    for (int column = 0; column < 4; ++column) {
      for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(grid.fields[column][row]);
        EXPECT_EQ(text(grid.fields[column][row]), row < 4 ? grid.readings[column] : "0");
        EXPECT_FALSE(find(grid.fields[column][row])->isReadOnly());
      }
    }
  }
  // Every field of the output group is read-only; every other field is editable.
  const QWidget* output = find<QWidget>("GroupBox2");
  for (const QLineEdit* edit : form->findChildren<QLineEdit*>()) {
    if (!edit->objectName().startsWith(QLatin1String("Edit"))) continue;
    EXPECT_EQ(edit->isReadOnly(), output->isAncestorOf(edit)) << edit->objectName().toStdString();
  }

  const auto* sensor = find<QComboBox>("ComboBox1");
  EXPECT_EQ(sensor->currentText(), "Pt100");
  EXPECT_EQ(sensor->count(), 6);
  EXPECT_FALSE(sensor->isEditable());
  const auto* accuracy = find<QComboBox>("ComboBox2");
  EXPECT_EQ(accuracy->currentText(), "A");
  EXPECT_EQ(accuracy->itemText(0), "AA");
  EXPECT_EQ(accuracy->itemText(3), "C");
  const auto* standard = find<QComboBox>("ComboBox3");
  EXPECT_TRUE(standard->isEditable());
  EXPECT_EQ(standard->currentIndex(), 0);
  EXPECT_EQ(standard->currentText(), "7056");
  EXPECT_EQ(standard->itemText(1), "900511");
  EXPECT_FALSE(find<QCheckBox>("CheckBox1")->isChecked());
  EXPECT_EQ(find<QTabWidget>("PageControl1")->currentWidget(), find<QWidget>("TabSheet1"));

  const std::pair<const char*, const char*> captions[] = {
      {"Label1", "-200～850℃ α=3.851*10-3 依据JJG229-2010"},
      {"Label27", "a8 = -2.413E-4"}, {"Label28", "b8 = -2.8E-5"},
      {"Label29", "Rtp = 25.9476"},  {"Label30", "W100= 1.39267"},
      {"Label58", "次"},             {"Label59", "标准器编号："},
  };
  for (const auto& [name, caption] : captions)
    EXPECT_EQ(find<QLabel>(name)->text(), QString::fromUtf8(caption)) << name;
  const std::pair<const char*, const char*> buttons[] = {
      {"Button1", "运算"}, {"Button2", "关闭"},
      {"Button3", "四线填数操作 -->>"}, {"Button4", "三线填数操作 -->>"}};
  for (const auto& [name, caption] : buttons) {
    const auto* button = find<QPushButton>(name);
    EXPECT_EQ(button->text(), QString::fromUtf8(caption)) << name;
    EXPECT_FALSE(button->isDefault() || button->autoDefault()) << name;
  }

  for (const Geometry& sample : kGeometrySample)
    EXPECT_EQ(find<QWidget>(sample.name)->geometry(), sample.rect) << sample.name;
}

// The window offers the sensor types and classes the batch program, the station and its window
// accept, and starts from the defaults they take.
TEST_F(WindowTest, TheListsAreTheInputVocabulary) {
  const auto* sensor = find<QComboBox>("ComboBox1");
  ASSERT_EQ(static_cast<std::size_t>(sensor->count()), verification::kSensors.size());
  for (std::size_t i = 0; i < verification::kSensors.size(); ++i)
    EXPECT_EQ(sensor->itemText(static_cast<int>(i)).toStdString(), verification::kSensors[i].name);
  EXPECT_EQ(sensor->currentText().toStdString(), verification::kDefaultSensor);
  const auto* accuracy = find<QComboBox>("ComboBox2");
  ASSERT_EQ(static_cast<std::size_t>(accuracy->count()), verification::kClasses.size());
  for (std::size_t i = 0; i < verification::kClasses.size(); ++i)
    EXPECT_EQ(accuracy->itemText(static_cast<int>(i)).toStdString(), verification::kClasses[i]);
  EXPECT_EQ(accuracy->currentText().toStdString(), verification::kDefaultClass);
  EXPECT_EQ(text("Edit35").toStdString(), verification::kDefaultT);
}

TEST_F(WindowTest, StatusBarPanelSpansTheWholeBar) {
  form->show();
  const auto* bar = find<QStatusBar>("StatusBar1");
  const auto* panel = bar->findChild<QLabel*>("StatusPanel");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->text(), "温度计量实验室");
  EXPECT_EQ(bar->width(), form->width());
  EXPECT_GE(panel->width(), bar->width() - 20);
}

// The window drawn offscreen into the build tree, for people to look at.
TEST_F(WindowTest, RendersTheWindowToAPicture) {
  form->show();
  const QImage image = form->grab().toImage();
  EXPECT_TRUE(image.save(QDir(QStringLiteral(VESTREL_PICTURE_DIR)).filePath("window.png")));
  EXPECT_EQ(image.size(), QSize(931, 614 + form->menuBar()->sizeHint().height()));
  QSet<QRgb> colours;
  for (int y = 0; y < image.height(); y += 3)
    for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
  EXPECT_GT(colours.size(), 50) << "the picture is blank";

  // The three kinds of output fields show their own colours.
  auto colourInside = [&](const char* name) {
    const QWidget* field = find<QWidget>(name);
    return QColor(image.pixel(field->mapTo(form.get(), QPoint(field->width() / 2, field->height() / 2))));
  };
  EXPECT_EQ(colourInside("Edit17"), QColor(0, 255, 0));
  const QColor lightGrey = colourInside("Edit10");
  const QColor secondGrey = colourInside("Edit23");
  EXPECT_NE(lightGrey, secondGrey);
  EXPECT_EQ(lightGrey.red(), lightGrey.blue());
  EXPECT_EQ(secondGrey.red(), secondGrey.blue());
  EXPECT_LT(secondGrey.lightness(), lightGrey.lightness());
  EXPECT_LT(lightGrey.lightness(), 250);
}

// ---- the fill buttons --------------------------------------------------------------------------

struct CountCase {
  const char* count;
  const char* error;              // nullptr: the fill succeeds
  const char* expected[4];        // Edit1, Edit3, Edit2, Edit4 after the fill
};

const CountCase kCountCases[] = {
    {"4", nullptr, {"25.947", "36.1368", "100.0011", "138.501"}},
    {" 4", nullptr, {"25.947", "36.1368", "100.0011", "138.501"}},
    {"$4", nullptr, {"25.947", "36.1368", "100.0011", "138.501"}},
    // A count below the rows that hold readings would average them wrongly: refused at the first
    // row beyond it, before any mean is written.
    {"1", "Row 2 holds a reading beyond the reading count 1", {}},
    {"6", "Row 5 holds no reading within the reading count 6", {}},
    {"4 ", "'4 ' is not a valid integer value", {}},
    {"", "'' is not a valid integer value", {}},
    {"four", "'four' is not a valid integer value", {}},
    {"0", "Reading count must be a whole number from 1 to 6", {}},
    {"-4", "Reading count must be a whole number from 1 to 6", {}},
    {"7", "Reading count must be a whole number from 1 to 6", {}},
    {"$FFFFFFFF", "Reading count must be a whole number from 1 to 6", {}},
};

TEST_F(WindowTest, FillButtonsAverageTheGridsByTheReadingCount) {
  const char* targets[] = {"Edit1", "Edit3", "Edit2", "Edit4"};
  for (const char* button : {"Button3", "Button4"}) {
    for (const CountCase& c : kCountCases) {
      SCOPED_TRACE(std::string(button) + " count '" + c.count + "'");
      for (const char* target : targets) setText(target, "old");
      setText("Edit108", c.count);
      const auto before = fieldTexts();
      errors.clear();
      click(button);
      if (c.error) {
        EXPECT_EQ(errors, QStringList{c.error});
        EXPECT_EQ(fieldTexts(), before) << "a refused count changes no field";
      } else {
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(text(targets[i]), c.expected[i]) << targets[i];
      }
    }
  }
}

TEST_F(WindowTest, ThreeWireFillDoublesRaAndSubtractsRb) {
  setText("Edit108", "4");
  const std::pair<const char*, const char*> readings[] = {
      // Ra rows 1-4 of column 1 and Rb rows 1-4 of column 1; rows 5-6 zero.
      {"Edit60", "10.5"}, {"Edit62", "10.7"}, {"Edit64", "10.5"}, {"Edit63", "10.7"},
      {"Edit84", "10.8"}, {"Edit86", "11.2"}, {"Edit88", "10.8"}, {"Edit87", "11.2"}};
  for (const auto& [name, value] : readings) setText(name, value);
  click("Button4");
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_EQ(text("Edit1"), "10.2");  // 2 * 10.6 - 11.0
}

TEST_F(WindowTest, BadReadingEndsTheFillAtItsColumn) {
  for (const char* target : {"Edit1", "Edit3", "Edit2", "Edit4"}) setText(target, "old");
  setText("Edit50", "abc");  // column 3, row 3 of the four-wire grid
  click("Button3");
  EXPECT_EQ(errors, QStringList{"'abc' is not a valid floating point value"});
  EXPECT_EQ(text("Edit1"), "25.947");
  EXPECT_EQ(text("Edit3"), "36.1368");
  EXPECT_EQ(text("Edit2"), "old");
  EXPECT_EQ(text("Edit4"), "old");

  // The same in the Rb grid of the three-wire fill, after Ra of that column was summed.
  for (const char* target : {"Edit1", "Edit3", "Edit2", "Edit4"}) setText(target, "old");
  setText("Edit92", "");  // column 2, row 3 of Rb: an empty row is no reading
  errors.clear();
  click("Button4");
  EXPECT_EQ(errors, QStringList{"'' is not a valid floating point value"});
  EXPECT_EQ(text("Edit1"), "25.947");
  EXPECT_EQ(text("Edit3"), "old");
}

// The rows of a column must match the reading count. Each column is checked right after its sum,
// so the means of the columns before stay written; in the three-wire fill, Ra's column is checked
// after Ra's sum and Rb's after Rb's. The row named gets the focus with its text selected.
TEST_F(WindowTest, RowsThatDoNotMatchTheCountEndTheFillAtTheirColumn) {
  struct Case {
    const char* button;
    const char* field;  // the row changed
    const char* text;
    const char* error;
    int written;  // targets written before the error, in the order Edit1, Edit3, Edit2, Edit4
  };
  const Case cases[] = {
      {"Button3", "Edit42", "25.9", "Row 5 holds a reading beyond the reading count 4", 0},
      {"Button3", "Edit51", "0", "Row 4 holds no reading within the reading count 4", 2},
      {"Button4", "Edit70", "36.1", "Row 5 holds a reading beyond the reading count 4", 1},  // Ra, column 2
      {"Button4", "Edit93", "0", "Row 4 holds no reading within the reading count 4", 1},    // Rb, column 2
  };
  const char* targets[] = {"Edit1", "Edit3", "Edit2", "Edit4"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + " " + c.field);
    auto fresh = std::make_unique<TForm1>();
    form.swap(fresh);
    form->setErrorBox([this](const QString& message) { errors << message; });
    form->show();
    errors.clear();
    for (const char* target : targets) setText(target, "old");
    setText(c.field, c.text);
    click(c.button);
    EXPECT_EQ(errors, QStringList{c.error});
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(text(targets[i]) == "old", i >= c.written) << targets[i];
    EXPECT_EQ(form->focusWidget(), find(c.field));
    EXPECT_EQ(find(c.field)->selectedText(), c.text);
  }
}

// After a text that is no number the field takes the focus with its text selected; a
// floating-point fault names no field and moves nothing.
TEST_F(WindowTest, ErrorFocusesTheFieldThatCouldNotBeRead) {
  form->show();
  setText("Edit5", " 37,6 ");
  click("Button1");
  EXPECT_EQ(errors, QStringList{"' 37,6 ' is not a valid floating point value"});
  EXPECT_EQ(form->focusWidget(), find("Edit5"));
  EXPECT_EQ(find("Edit5")->selectedText(), " 37,6 ");

  find("Edit2")->setFocus();
  setText("Edit5", "37.65855");
  setText("Edit108", "$FFFFFFFF");
  errors.clear();
  click("Button3");
  EXPECT_EQ(form->focusWidget(), find("Edit108")) << "a refused count";

  find("Edit2")->setFocus();
  setText("Edit108", "4");
  setText("Edit36", "1e400");
  errors.clear();
  click("Button3");
  EXPECT_EQ(errors, QStringList{"Floating point overflow"});
  EXPECT_EQ(form->focusWidget(), find("Edit2"));
}

TEST_F(WindowTest, MeanBeyondTheDoubleRangeOverflows) {
  setText("Edit36", "1e400");
  const auto before = fieldTexts();
  click("Button3");
  EXPECT_EQ(errors, QStringList{"Floating point overflow"});
  EXPECT_EQ(fieldTexts(), before);
}

// ---- closing ------------------------------------------------------------------------------------

TEST(WindowLifetime, CloseButtonAndCloseBoxEndTheProgramWithExitCodeZero) {
  for (bool byButton : {true, false}) {
    TForm1 form;
    QStringList errors;
    form.setErrorBox([&](const QString& message) { errors << message; });
    form.show();
    QTimer::singleShot(0, &form, [&] {
      if (byButton)
        form.findChild<QPushButton*>("Button2")->click();
      else
        form.close();  // what the window's close box does
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(errors.isEmpty());
  }
}

// ---- the fields' captions -----------------------------------------------------------------------

// Each edit field's caption is what the operator reads around it on the first page: the row's the
// nearest label level with it on its left, the column's the nearest label above it over its width;
// a reading cell's its grid's title and the labels over its column, with its row counted from the
// top. Every caption names one field only.
TEST_F(WindowTest, FieldCaptionsAreTheLabelsAroundEachField) {
  form->show();
  QSet<QString> shown;
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<verification::Field>(i);
    const QString name = FieldObjectName(field);
    SCOPED_TRACE(name.toStdString());
    const verification::FieldCaption caption = verification::CaptionOf(field);
    QStringList words;
    for (std::string_view word : caption.words)
      if (!word.empty()) words << QString::fromUtf8(word.data(), static_cast<qsizetype>(word.size()));
    auto* edit = form->findChild<QLineEdit*>(name);
    if (!edit) {
      EXPECT_TRUE(words.isEmpty());
      continue;
    }
    ASSERT_FALSE(words.isEmpty());
    const QString text = FieldCaptionText(field);
    EXPECT_FALSE(shown.contains(text)) << text.toStdString() << " names two fields";
    shown << text;
    if (!caption.labelled) continue;

    const QRect at = edit->geometry();
    QLabel* row = nullptr;
    QLabel* column = nullptr;
    QList<QLabel*> over;  // every label above the field over its width, left to right
    for (QLabel* label : edit->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      const QRect place = label->geometry();
      if (place.center().y() >= at.top() && place.center().y() <= at.bottom() && place.left() < at.left()) {
        if (!row || place.right() > row->geometry().right()) row = label;
      } else if (place.center().y() < at.top() && place.center().x() >= at.left() && place.center().x() <= at.right()) {
        if (!column || place.center().y() > column->geometry().center().y()) column = label;
        over << label;
      }
    }
    if (caption.reading > 0) {
      const auto* grid = qobject_cast<QGroupBox*>(edit->parentWidget());
      ASSERT_NE(grid, nullptr);
      std::sort(over.begin(), over.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
      QStringList read{grid->title()};
      for (const QLabel* label : over) read << label->text();
      EXPECT_EQ(words, read);
      int above = 0;
      for (const QLineEdit* other : grid->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
        above += other->x() == at.x() && other->y() < at.y();
      EXPECT_EQ(caption.reading, above + 1);
    } else if (words.size() == 2) {
      ASSERT_TRUE(row && column);
      EXPECT_EQ(words, (QStringList{row->text(), column->text()}));
    } else {
      const QStringList read{row ? row->text() : QString(), column ? column->text() : QString()};
      EXPECT_TRUE(read.contains(words.front())) << words.front().toStdString() << " is not beside or above it";
    }
  }
}

// After an error box the status bar names the field it was about by its captions, while the box
// keeps its own text; the next handler clears it. A floating-point fault names no field.
TEST_F(WindowTest, StatusBarNamesTheFieldAnErrorBoxWasAbout) {
  struct Case {
    const char* field;
    const char* text;
    const char* button;
    const char* error;   // the box's text, as it always was
    const char* notice;  // the status bar's
  };
  const Case cases[] = {
      {"Edit5", " 37,6 ", "Button1", "' 37,6 ' is not a valid floating point value", "输入有误：t℃ Ri*标准"},
      {"Edit35", "", "Button1", "'' is not a valid floating point value", "输入有误：第三点t"},
      {"Edit50", "abc", "Button3", "'abc' is not a valid floating point value", "输入有误：四线 0℃ Ri被检 第3行"},
      {"Edit93", "0", "Button4", "Row 4 holds no reading within the reading count 4",
       "输入有误：三线Rb 100℃ Ri*标准 第4行"},
      {"Edit108", "7", "Button3", "Reading count must be a whole number from 1 to 6", "输入有误：读数次数"},
      {"Edit36", "1e400", "Button3", "Floating point overflow", ""},
  };
  form->show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const QString before = text(c.field);
    setText(c.field, c.text);
    errors.clear();
    click(c.button);
    EXPECT_EQ(errors, QStringList{c.error});
    EXPECT_EQ(form->statusNotice(), QString::fromUtf8(c.notice));
    setText(c.field, before);
    click(c.button);
    EXPECT_EQ(errors.size(), 1) << errors.join('|').toStdString();
    EXPECT_EQ(form->statusNotice(), QString()) << "the next run clears it";
  }
}

// ---- Qt's own dialogs ---------------------------------------------------------------------------

// In the Chinese window, as the program starts it, the buttons of Qt's boxes speak Chinese too.
TEST_F(WindowTest, QtsOwnButtonsSpeakChinese) {
  ASSERT_TRUE(language::InstallTranslator(language::Language::Chinese));
  QStringList buttons;
  QTimer::singleShot(0, [&buttons] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    box->button(QMessageBox::No)->click();
  });
  EXPECT_FALSE(platform::AskQuestion(form.get(), QStringLiteral("仍要打印吗？")));
  ASSERT_EQ(buttons.size(), 2);
  for (const QString& button : buttons)
    EXPECT_TRUE(button.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << button.toStdString();

  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

// The About box shows the program's icon: the packaging's drawing, embedded in the program.
TEST_F(WindowTest, AboutBoxShowsTheProgramsIcon) {
  QImage icon;
  QString said;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    icon = box->iconPixmap().toImage();
    said = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  form->about();
  ASSERT_FALSE(icon.isNull()) << "no icon";
  EXPECT_TRUE(said.contains(QStringLiteral(VESTREL_VERSION))) << said.toStdString();

  QSvgRenderer drawing(QStringLiteral(VESTREL_SOURCE_DIR "/packaging/org.vestrel.Vestrel.svg"));
  ASSERT_TRUE(drawing.isValid());
  QImage expected(icon.size(), QImage::Format_ARGB32_Premultiplied);
  expected.fill(Qt::transparent);
  QPainter painter(&expected);
  drawing.render(&painter);
  painter.end();
  EXPECT_EQ(icon.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
}
