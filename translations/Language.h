// The language of the program's texts. The program is written in Chinese; with an English system
// locale or --lang en it shows English, through the English translation embedded in the program.
//
// The verification engine writes its verdicts and the valid temperature ranges of the classes in
// Chinese, and the records keep those Chinese words as data. DisplayText and DataText convert between
// such a data word and the text shown in the current language, so the window can show English words
// while the engine and the records go on with the data words.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace language {

enum class Language { Chinese, English };

// A --lang value that is neither "en" nor "zh".
class UnknownLanguage : public std::invalid_argument {
 public:
  explicit UnknownLanguage(const QString& option);
};

// The language chosen by the --lang option, else by the system locale:
//   "en" -> English, "zh" -> Chinese (letter case does not matter);
//   ""   -> English when system.language() is English (any country), else Chinese, which includes
//           the C/POSIX locale;
//   any other text throws UnknownLanguage, so that a mistyped option is told to the operator rather
//   than silently ignored.
Language ChooseLanguage(const QString& langOption, const QLocale& system);

// The values --lang accepts, for the command line's help.
QStringList LanguageOptions();

// Makes the application's texts follow the language: English installs the embedded English
// translator on the application (once; a second call changes nothing), Chinese removes it again and
// installs Qt's own Chinese translation (qt_zh_CN.qm with qtbase_zh_CN.qm … from Qt's translations
// folder, Debian's qt6-translations-l10n), so that the buttons of message boxes and the file and
// print dialogs speak Chinese too; English removes that again (Qt's own texts are English).
// Needs the application object; call it before any window is created, because texts are translated
// when they are set. Returns false when the translation of the language could not be loaded: the
// English one (the texts then stay Chinese) or Qt's Chinese one (Qt's own texts stay English).
bool InstallTranslator(Language language);

// The language the texts currently show: English while the embedded translator is installed.
Language CurrentLanguage();

// A data word of the verification engine ("合格", "不合格" or one of the valid-range texts) as it is
// shown in the current language; any other text unchanged.
QString DisplayText(const QString& data);

// The inverse: a shown verdict or valid-range text back to the data word; any other text unchanged.
QString DataText(const QString& shown);

// Every data word DisplayText translates, Chinese, in a fixed order.
QStringList DataWords();

}  // namespace language
