#include "translations/Language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <array>

namespace language {
namespace {

// The words the verification engine writes into the sheet and the records keep: the two verdicts
// (calc::kPass, calc::kFail) and the valid ranges of the classes AA, A, B and C (calc::ValidRangeText),
// byte for byte as the engine writes them.
constexpr const char* kContext = "verification";
constexpr std::array<const char*, 6> kDataWords = {
    QT_TRANSLATE_NOOP("verification", "合格"),
    QT_TRANSLATE_NOOP("verification", "不合格"),
    QT_TRANSLATE_NOOP("verification", "绕线元件-50～250,膜式元件0～150"),
    QT_TRANSLATE_NOOP("verification", "绕线元件-100～450,膜式元件-30～300"),
    QT_TRANSLATE_NOOP("verification", "绕线元件-196～600,膜式元件-50～500"),
    QT_TRANSLATE_NOOP("verification", "绕线元件-196～600,膜式元件-50～600"),
};

// The English translator while it is installed; it belongs to the application object and goes with it.
QPointer<QTranslator>& Installed() {
  static QPointer<QTranslator> translator;
  return translator;
}

// Qt's own Chinese texts (the buttons of message boxes, the file and print dialogs) while the window
// speaks Chinese: Debian's qt6-translations-l10n, qt_zh_CN.qm with the catalogues it names
// (qtbase_zh_CN.qm …).
QPointer<QTranslator>& QtChinese() {
  static QPointer<QTranslator> translator;
  return translator;
}

void Remove(QPointer<QTranslator>& translator) {
  if (!translator) return;
  QCoreApplication::removeTranslator(translator);
  delete translator.data();
}

QString Shown(const char* word) { return QCoreApplication::translate(kContext, word); }

}  // namespace

UnknownLanguage::UnknownLanguage(const QString& option)
    : std::invalid_argument("Unknown language \"" + option.toStdString() + "\": use " +
                            LanguageOptions().join(QStringLiteral(" or ")).toStdString()) {}

Language ChooseLanguage(const QString& langOption, const QLocale& system) {
  if (langOption.isEmpty()) {
    return system.language() == QLocale::English ? Language::English : Language::Chinese;
  }
  if (langOption.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) return Language::English;
  if (langOption.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0) return Language::Chinese;
  throw UnknownLanguage(langOption);
}

QStringList LanguageOptions() { return {QStringLiteral("en"), QStringLiteral("zh")}; }

bool InstallTranslator(Language language) {
  QPointer<QTranslator>& installed = Installed();
  QPointer<QTranslator>& qt = QtChinese();
  QCoreApplication* application = QCoreApplication::instance();
  if (language == Language::Chinese) {
    Remove(installed);
    if (qt) return true;
    if (!application) return false;
    auto* translator = new QTranslator(application);
    if (!translator->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
      delete translator;
      return false;
    }
    qt = translator;
    return true;
  }
  Remove(qt);
  if (installed) return true;
  if (!application) return false;
  auto* translator = new QTranslator(application);
  if (!translator->load(QStringLiteral("vestrel_en"), QStringLiteral(":/i18n")) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}

Language CurrentLanguage() { return Installed() ? Language::English : Language::Chinese; }

QString DisplayText(const QString& data) {
  for (const char* word : kDataWords) {
    if (data == QString::fromUtf8(word)) return Shown(word);
  }
  return data;
}

QString DataText(const QString& shown) {
  for (const char* word : kDataWords) {
    if (shown == Shown(word)) return QString::fromUtf8(word);
  }
  return shown;
}

QStringList DataWords() {
  QStringList words;
  for (const char* word : kDataWords) words << QString::fromUtf8(word);
  return words;
}

}  // namespace language
