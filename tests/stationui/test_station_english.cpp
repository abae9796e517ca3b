// The station's window and its dialogs under an English locale: every caption, button, column,
// group, choice and hint in English (no Chinese character left), as the translation gives them.
// The window is drawn into the build folder as station-en.png for people to look at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QValueAxis>

#include "stationui/ProfilesDialog.h"
#include "stationui/StationWindow.h"
#include "stationui/TemperatureChart.h"
#include "stationui/internal/SessionsDialog.h"
#include "translations/Language.h"
#include "platform/Platform.h"

namespace {

// Every text a person reads in the widget and its children, each with where it was found.
QStringList Texts(const QWidget& top) {
  // The prefix tells a failure message where the text was found. It also means an empty caption
  // still makes an entry, such as "title: ".
  QStringList texts{QStringLiteral("title: ") + top.windowTitle()};
  for (const QLabel* l : top.findChildren<QLabel*>()) texts << QStringLiteral("label: ") + l->text();
  for (const QAbstractButton* b : top.findChildren<QAbstractButton*>()) texts << QStringLiteral("button: ") + b->text();
  for (const QGroupBox* g : top.findChildren<QGroupBox*>()) texts << QStringLiteral("group: ") + g->title();
  // Only the placeholder is taken, since what stands in the field is data and not a translated
  // text.
  for (const QLineEdit* e : top.findChildren<QLineEdit*>()) texts << QStringLiteral("hint: ") + e->placeholderText();
  for (const QComboBox* c : top.findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) texts << QStringLiteral("choice: ") + c->itemText(i);
  for (const QTableWidget* t : top.findChildren<QTableWidget*>()) {
    // A section without a header item gives null and is skipped. Cells are not collected at all,
    // so a translated cell needs a check of its own.
    for (int c = 0; c < t->columnCount(); ++c)
      if (const QTableWidgetItem* h = t->horizontalHeaderItem(c)) texts << QStringLiteral("column: ") + h->text();
    for (int r = 0; r < t->rowCount(); ++r)
      if (const QTableWidgetItem* h = t->verticalHeaderItem(r)) texts << QStringLiteral("row: ") + h->text();
  }
  return texts;
}

// The texts that hold at least one character from U+4E00 to U+9FFF: "button: 开始" is kept, "button:
// Start" is not. Full-width punctuation such as "（" lies outside this range and does not count.
QStringList Chinese(const QStringList& texts) {
  const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
  QStringList found;
  for (const QString& t : texts)
    if (t.contains(han)) found << t;
  return found;
}

TEST(StationEnglish, TheWindowAndItsDialogsSpeakEnglish) {
  // An assertion, because under another language every check below would fail for the wrong
  // reason.
  ASSERT_EQ(language::ChooseLanguage(QString(), QLocale::system()), language::Language::English);
  stationui::StationWindow window(nullptr);
  const QStringList texts = Texts(window);
  // Keeps the next check from passing on an empty or nearly empty list.
  EXPECT_GT(texts.size(), 60);
  EXPECT_TRUE(Chinese(texts).isEmpty()) << Chinese(texts).join('\n').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("button: Start"))) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("row: Standard")));
  EXPECT_EQ(window.stateText(), QStringLiteral("Fill in the table of channels and the instruments' addresses, then press “Start”."));
  const auto* chart = window.findChild<stationui::TemperatureChart*>(QStringLiteral("TemperatureChart"));
  ASSERT_NE(chart, nullptr);
  const QList<QAbstractAxis*> axes = chart->chart()->axes(Qt::Vertical);
  ASSERT_EQ(axes.size(), 1);
  // The axis title is drawn by the chart and is no QLabel, so Texts does not see it.
  EXPECT_EQ(axes.first()->titleText(), QStringLiteral("Standard's temperature / °C"));

  window.resize(1280, 820);
  const QImage image = window.grab().toImage();
  EXPECT_TRUE(image.save(QDir(QStringLiteral(VESTREL_PICTURE_DIR)).filePath(QStringLiteral("station-en.png"))));

  stationui::ProfilesDialog profiles(nullptr);
  EXPECT_TRUE(Chinese(Texts(profiles)).isEmpty()) << Chinese(Texts(profiles)).join('\n').toStdString();
  // One session is listed so that the table has a state to put into words; "paused" is the stored
  // code, not the text shown.
  db::StationSessionRow paused;
  paused.id = 3;
  paused.state = QStringLiteral("paused");
  stationui::SessionsDialog sessions({paused});
  EXPECT_TRUE(Chinese(Texts(sessions)).isEmpty()) << Chinese(Texts(sessions)).join('\n').toStdString();
  const auto* table = sessions.findChild<QTableWidget*>(QStringLiteral("SessionTable"));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->item(0, 4)->text(), QStringLiteral("Paused"));
}

}  // namespace

// Its own main, because the locale has to be set before the QApplication is made and the
// translator installed before the first window builds its captions.
int main(int argc, char** argv) {
  qputenv("LC_ALL", "en_US.UTF-8");
  qputenv("LANG", "en_US.UTF-8");
  // Offscreen needs no display; a platform already chosen in the environment is left as it is.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  language::InstallTranslator(language::ChooseLanguage(QString(), QLocale::system()));
  platform::SetUpLookAndFeel();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
