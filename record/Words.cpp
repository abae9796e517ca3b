#include "record/Words.h"

#include <QCoreApplication>
#include <QStringList>

#include "calc/Tolerances.h"

namespace record {

// The element types are named as the class's valid range names them (绕线元件, 膜式元件); the names
// other places gave them before are aliases, so an input written with one is still read.
const Word kWords[] = {
    {Choice::VerificationKind, kFirstVerification, QT_TRANSLATE_NOOP("record::Words", "首次检定"), {"首次"}},
    {Choice::VerificationKind, kSubsequentVerification, QT_TRANSLATE_NOOP("record::Words", "后续检定"), {"后续"}},
    {Choice::ElementType, kWireWound, QT_TRANSLATE_NOOP("record::Words", "绕线元件"), {"线绕元件", "绕线型", "线绕"}},
    {Choice::ElementType, kFilm, QT_TRANSLATE_NOOP("record::Words", "膜式元件"), {"薄膜元件", "薄膜型", "薄膜"}},
    {Choice::Wiring, kFourWire, QT_TRANSLATE_NOOP("record::Words", "四线制"), {"四线"}},
    {Choice::Wiring, kThreeWire, QT_TRANSLATE_NOOP("record::Words", "三线制"), {"三线"}},
    {Choice::Appearance, calc::kPass, QT_TRANSLATE_NOOP("record::Words", "合格"), {}},
    {Choice::Appearance, calc::kFail, QT_TRANSLATE_NOOP("record::Words", "不合格"), {}},
    {Choice::EquipmentKind, kBath, QT_TRANSLATE_NOOP("record::Words", "恒温槽"), {}},
    {Choice::EquipmentKind, kIcePoint, QT_TRANSLATE_NOOP("record::Words", "冰点器"), {}},
    {Choice::EquipmentKind, kBridge, QT_TRANSLATE_NOOP("record::Words", "电桥"), {"测温电桥"}},
    {Choice::EquipmentKind, kMeter, QT_TRANSLATE_NOOP("record::Words", "测温仪表"), {"测量仪表"}},
};
const std::size_t kWordCount = std::size(kWords);

std::vector<const Word*> WordsOf(Choice choice) {
  std::vector<const Word*> words;
  for (const Word& word : kWords)
    if (word.choice == choice) words.push_back(&word);
  return words;
}

QString WordName(const QString& word) {
  for (const Word& entry : kWords)
    if (word == QString::fromUtf8(entry.kept)) return QString::fromUtf8(entry.name);
  return word;
}

QString ShownName(const Word& word) { return QCoreApplication::translate("record::Words", word.name); }

std::optional<QString> KeptWord(Choice choice, const QString& text) {
  const QString given = text.trimmed();
  if (given.isEmpty()) return QString();
  for (const Word* word : WordsOf(choice)) {
    if (given == QString::fromUtf8(word->kept) || given == QString::fromUtf8(word->name))
      return QString::fromUtf8(word->kept);
    for (const char* alias : word->aliases)
      if (alias && given == QString::fromUtf8(alias)) return QString::fromUtf8(word->kept);
  }
  return std::nullopt;
}

QString AcceptedTexts(Choice choice) {
  QStringList kept;
  QStringList others;
  for (const Word* word : WordsOf(choice)) {
    kept << QString::fromUtf8(word->kept);
    if (QString::fromUtf8(word->name) != kept.last()) others << QString::fromUtf8(word->name);
    for (const char* alias : word->aliases)
      if (alias) others << QString::fromUtf8(alias);
  }
  return (kept + others).join(QStringLiteral(", "));
}

bool Passed(const QString& verdict) {
  static const QString pass = QString::fromUtf8(calc::kPass);
  return verdict == pass;
}

bool Failed(const QString& verdict) {
  static const QString fail = QString::fromUtf8(calc::kFail);
  return verdict == fail;
}

}  // namespace record
