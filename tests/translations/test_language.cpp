// The choice of the language, the embedded English translation and the data words of the
// verification engine; and the translation file itself: every text of the sources translated.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <string>
#include <vector>

#include "translations/Language.h"
#include "calc/Tolerances.h"

using language::ChooseLanguage;
using language::Language;

namespace {

// ---------------------------------------------------------------------------------------------
// Choosing the language

TEST(ChooseLanguage, FollowsTheOptionThenTheSystemLocale) {
  struct Row {
    const char* option;
    const char* locale;
    Language expected;
  };
  const Row rows[] = {
      // No option: English for English in any country, Chinese for everything else.
      {"", "en_US", Language::English},
      {"", "en_GB", Language::English},
      {"", "en_IN", Language::English},
      {"", "de_DE", Language::Chinese},
      {"", "zh_CN", Language::Chinese},
      {"", "zh_TW", Language::Chinese},
      {"", "C", Language::Chinese},
      {"", "POSIX", Language::Chinese},
      // The option wins over the locale, in either letter case.
      {"en", "zh_CN", Language::English},
      {"en", "C", Language::English},
      {"EN", "de_DE", Language::English},
      {"zh", "en_US", Language::Chinese},
      {"Zh", "en_GB", Language::Chinese},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ChooseLanguage(QString::fromLatin1(row.option), QLocale(QString::fromLatin1(row.locale))),
              row.expected)
        << "--lang \"" << row.option << "\" with locale " << row.locale;
  }
}

TEST(ChooseLanguage, RefusesAnUnknownOptionNamingIt) {
  for (const char* option : {"fr", "english", " en", "en_US", "zh-CN", "中文"}) {
    try {
      ChooseLanguage(QString::fromUtf8(option), QLocale(QStringLiteral("en_US")));
      ADD_FAILURE() << "accepted --lang \"" << option << '"';
    } catch (const language::UnknownLanguage& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(std::string("\"") + option + "\""), std::string::npos) << message;
      EXPECT_NE(message.find("en or zh"), std::string::npos) << message;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The installed translation

// Every test starts and ends with the Chinese texts.
class Translated : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(language::InstallTranslator(Language::Chinese)); }
  void TearDown() override { language::InstallTranslator(Language::Chinese); }
};

QString Tr(const char* context, const char* source) { return QCoreApplication::translate(context, source); }

TEST_F(Translated, EnglishTranslatesTheWindowAndChineseRestoresIt) {
  EXPECT_EQ(Tr("TForm1", "运算"), QStringLiteral("运算"));
  EXPECT_EQ(language::CurrentLanguage(), Language::Chinese);

  ASSERT_TRUE(language::InstallTranslator(Language::English));
  EXPECT_EQ(language::CurrentLanguage(), Language::English);
  EXPECT_EQ(Tr("TForm1", "运算"), QStringLiteral("Compute"));
  EXPECT_EQ(Tr("TForm1", "关闭"), QStringLiteral("Close"));
  EXPECT_EQ(Tr("TForm1", "检定记录"), QStringLiteral("Verification records"));
  // A text of no context stays as it is.
  EXPECT_EQ(Tr("NoSuchContext", "运算"), QStringLiteral("运算"));

  // A second English install adds no second translator: one Chinese call removes it all.
  ASSERT_TRUE(language::InstallTranslator(Language::English));
  ASSERT_TRUE(language::InstallTranslator(Language::Chinese));
  EXPECT_EQ(language::CurrentLanguage(), Language::Chinese);
  EXPECT_EQ(Tr("TForm1", "运算"), QStringLiteral("运算"));
}

bool HasChinese(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (c.script() == QChar::Script_Han || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF))
      return true;
  }
  return false;
}

// Chinese brings Qt's own Chinese texts (the buttons of its boxes, its file dialog: Debian's
// qt_zh_CN.qm with qtbase_zh_CN.qm); English takes them away again, and Chinese brings them back.
TEST_F(Translated, ChineseBringsQtsOwnTextsInChineseAndEnglishTakesThemAway) {
  const auto qtTexts = [] {
    return QStringList{Tr("QPlatformTheme", "&Yes"), Tr("QPlatformTheme", "&No"), Tr("QPlatformTheme", "OK"),
                       Tr("QPlatformTheme", "Cancel"), Tr("QFileDialog", "Open")};
  };
  for (const QString& text : qtTexts()) EXPECT_TRUE(HasChinese(text)) << text.toStdString();

  ASSERT_TRUE(language::InstallTranslator(Language::English));
  EXPECT_EQ(qtTexts(), (QStringList{"&Yes", "&No", "OK", "Cancel", "Open"}));

  ASSERT_TRUE(language::InstallTranslator(Language::Chinese));
  for (const QString& text : qtTexts()) EXPECT_TRUE(HasChinese(text)) << text.toStdString();
  EXPECT_EQ(Tr("TForm1", "运算"), QStringLiteral("运算"));
}

// The data words are exactly the words the engine writes.
TEST(DataWords, AreTheEnginesVerdictsAndValidRanges) {
  QStringList engine{QString::fromUtf8(calc::kPass), QString::fromUtf8(calc::kFail)};
  for (const char* cls : {"AA", "A", "B", "C"}) engine << QString::fromStdString(calc::ValidRangeText(cls));
  EXPECT_EQ(language::DataWords(), engine);
}

TEST_F(Translated, DataWordsShowInEnglishAndReadBackAsData) {
  ASSERT_TRUE(language::InstallTranslator(Language::English));
  EXPECT_EQ(language::DisplayText(QStringLiteral("合格")), QStringLiteral("Pass"));
  EXPECT_EQ(language::DisplayText(QStringLiteral("不合格")), QStringLiteral("Fail"));
  EXPECT_EQ(language::DataText(QStringLiteral("Pass")), QStringLiteral("合格"));
  EXPECT_EQ(language::DataText(QStringLiteral("Fail")), QStringLiteral("不合格"));

  QStringList shownWords;
  for (const QString& data : language::DataWords()) {
    const QString shown = language::DisplayText(data);
    EXPECT_FALSE(HasChinese(shown)) << data.toStdString() << " shows as " << shown.toStdString();
    EXPECT_EQ(language::DataText(shown), data) << shown.toStdString();
    // A data word read back while it is still shown in Chinese stays the data word.
    EXPECT_EQ(language::DataText(data), data);
    EXPECT_FALSE(shownWords.contains(shown)) << "two data words show as " << shown.toStdString();
    shownWords << shown;
  }

  // Anything else passes unchanged both ways, also near misses of the words.
  for (const char* other : {"", "12.3456", "pass", "Fail ", " 合格", "合格合格", "AA", "Wire-wound"}) {
    EXPECT_EQ(language::DisplayText(QString::fromUtf8(other)), QString::fromUtf8(other));
    EXPECT_EQ(language::DataText(QString::fromUtf8(other)), QString::fromUtf8(other));
  }
}

TEST_F(Translated, DataWordsShowUnchangedInChinese) {
  for (const QString& data : language::DataWords()) {
    EXPECT_EQ(language::DisplayText(data), data);
    EXPECT_EQ(language::DataText(data), data);
  }
  // Without the English translation an English word is no data word.
  EXPECT_EQ(language::DataText(QStringLiteral("Pass")), QStringLiteral("Pass"));
}

// ---------------------------------------------------------------------------------------------
// The translation file

struct TsMessage {
  QString context;
  QString source;
  QString comment;
  QString file;  // where the text was found, as the file names it
  QString type;  // the translation's type: "" when finished, "unfinished", "vanished", "obsolete"
  QStringList translations;  // one, or the plural forms
  bool numerus = false;

  std::string where() const {
    return (context + QStringLiteral(" | ") + source + QStringLiteral("  (") + file + QLatin1Char(')'))
        .toStdString();
  }
};

std::vector<TsMessage> ReadTs(const QString& path, QString* error) {
  std::vector<TsMessage> messages;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = QStringLiteral("cannot open ") + path;
    return messages;
  }
  QXmlStreamReader xml(&file);
  QString context;
  QString lastFile;
  TsMessage message;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) {
      if (xml.isEndElement() && xml.name() == QLatin1String("message")) messages.push_back(message);
      continue;
    }
    const auto name = xml.name();
    if (name == QLatin1String("name")) {
      context = xml.readElementText();
    } else if (name == QLatin1String("message")) {
      message = TsMessage{};
      message.context = context;
      message.numerus = xml.attributes().value(QLatin1String("numerus")) == QLatin1String("yes");
    } else if (name == QLatin1String("location")) {
      const QString filename = xml.attributes().value(QLatin1String("filename")).toString();
      if (!filename.isEmpty()) lastFile = filename;
      if (message.file.isEmpty()) message.file = lastFile;
    } else if (name == QLatin1String("source")) {
      message.source = xml.readElementText();
    } else if (name == QLatin1String("comment")) {
      message.comment = xml.readElementText();
    } else if (name == QLatin1String("translation")) {
      message.type = xml.attributes().value(QLatin1String("type")).toString();
      if (!message.numerus) message.translations << xml.readElementText();
    } else if (name == QLatin1String("numerusform")) {
      message.translations << xml.readElementText();
    }
  }
  if (xml.hasError()) *error = path + QStringLiteral(": ") + xml.errorString();
  return messages;
}

// The %1 … %99 markers of a text, sorted.
std::string Placeholders(const QString& text) {
  QStringList found;
  static const QRegularExpression marker(QStringLiteral("%L?\\d{1,2}"));
  for (const QRegularExpressionMatch& match : marker.globalMatch(text)) found << match.captured();
  found.sort();
  return found.join(QLatin1Char(' ')).toStdString();
}

const QString kTsFile = QStringLiteral(VESTREL_TS_FILE);

TEST(TsFile, EveryTextIsTranslatedKeepingItsPlaceholders) {
  QString error;
  const std::vector<TsMessage> messages = ReadTs(kTsFile, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_GT(messages.size(), 100u) << "the translation file has lost its texts";

  std::string untranslated;
  for (const TsMessage& m : messages) {
    const bool empty = m.translations.isEmpty() || m.translations.contains(QString());
    if (!m.type.isEmpty() || empty) untranslated += "\n  [" + m.type.toStdString() + "] " + m.where();
  }
  EXPECT_TRUE(untranslated.empty())
      << "vestrel_en.ts has texts without a finished English translation (translate them, or run "
         "translations/update.sh to drop texts the sources no longer have):"
      << untranslated;

  for (const TsMessage& m : messages) {
    for (const QString& translation : m.translations) {
      EXPECT_EQ(Placeholders(translation), Placeholders(m.source))
          << m.where() << " -> " << translation.toStdString();
      EXPECT_FALSE(HasChinese(translation)) << m.where() << " -> " << translation.toStdString();
    }
  }
}

// The program carries the translation file as it is checked in.
TEST_F(Translated, EmbeddedTranslationIsTheTsFile) {
  QString error;
  const std::vector<TsMessage> messages = ReadTs(kTsFile, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  ASSERT_TRUE(language::InstallTranslator(Language::English));
  int checked = 0;
  for (const TsMessage& m : messages) {
    if (!m.type.isEmpty() || m.translations.isEmpty()) continue;  // reported by the test above
    const QByteArray context = m.context.toUtf8();
    const QByteArray source = m.source.toUtf8();
    const QByteArray comment = m.comment.toUtf8();
    const char* disambiguation = m.comment.isEmpty() ? nullptr : comment.constData();
    // English has one singular form: n = 1 picks the first plural form.
    const QString shown = QCoreApplication::translate(context.constData(), source.constData(), disambiguation,
                                                      m.numerus ? 1 : -1);
    EXPECT_EQ(shown, m.translations.front()) << m.where();
    ++checked;
  }
  EXPECT_GT(checked, 100);
}

// A text added to the sources after the last refresh of the translation file: a fresh lupdate over
// the sources (into a copy of the file) finds it unfinished.
TEST(TsFile, TheSourcesHaveNoTextTheTsFileLacks) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString copy = folder.filePath(QStringLiteral("vestrel_en.ts"));
  ASSERT_TRUE(QFile::copy(kTsFile, copy));

  QProcess lupdate;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LUPDATE"), QStringLiteral(VESTREL_LUPDATE));
  lupdate.setProcessEnvironment(environment);
  lupdate.setProcessChannelMode(QProcess::MergedChannels);
  lupdate.start(QStringLiteral("/bin/sh"), {QStringLiteral(VESTREL_UPDATE_SCRIPT), copy});
  ASSERT_TRUE(lupdate.waitForFinished(120000)) << lupdate.errorString().toStdString();
  const QString output = QString::fromLocal8Bit(lupdate.readAll());
  ASSERT_EQ(lupdate.exitStatus(), QProcess::NormalExit) << output.toStdString();
  ASSERT_EQ(lupdate.exitCode(), 0) << output.toStdString();

  QString error;
  const std::vector<TsMessage> messages = ReadTs(copy, &error);
  ASSERT_TRUE(error.isEmpty()) << error.toStdString();
  std::string missing;
  int count = 0;
  for (const TsMessage& m : messages) {
    if (m.type == QLatin1String("unfinished")) {
      missing += "\n  " + m.where();
      ++count;
    }
  }
  EXPECT_EQ(count, 0) << count
                      << " text(s) of the sources have no English translation in translations/vestrel_en.ts; "
                         "run translations/update.sh and translate them:"
                      << missing;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
