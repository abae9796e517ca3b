// The words a record keeps for the choices of a complete original record, in one table: the word
// kept, the Chinese name every document and dialog shows for it (the save dialog, the record's page,
// the certificate, the exports, the station's window), and the other texts an input may give for it
// (the batch program's optional columns). The kept words never change with the window's language or
// with a name, so that a record kept once reads the same ever after; a text that is none of them is
// shown as it is.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace record {

// VerificationRecord::verificationKind
inline constexpr char kFirstVerification[] = "first";          // 首次检定
inline constexpr char kSubsequentVerification[] = "subsequent";  // 后续检定
// VerificationRecord::elementType
inline constexpr char kWireWound[] = "wire-wound";  // 绕线元件
inline constexpr char kFilm[] = "film";             // 膜式元件
// VerificationRecord::wiring
inline constexpr char kFourWire[] = "four-wire";    // 四线制
inline constexpr char kThreeWire[] = "three-wire";  // 三线制
// VerificationRecord::Equipment::kind
inline constexpr char kBath[] = "bath";            // 恒温槽
inline constexpr char kIcePoint[] = "ice-point";   // 冰点器
inline constexpr char kBridge[] = "bridge";        // 电桥
inline constexpr char kMeter[] = "meter";          // 测温仪表

// The choices of a record that keep a word of the table.
enum class Choice { VerificationKind, ElementType, Wiring, Appearance, EquipmentKind };

struct Word {
  Choice choice;
  const char* kept;         // what the record keeps: "wire-wound"
  const char* name;         // UTF-8, what is shown: "绕线元件" (translated under the context "record::Words")
  const char* aliases[3];   // UTF-8, other texts accepted for it: "线绕", "绕线型"; the unused ones null
};
extern const Word kWords[];
extern const std::size_t kWordCount;

// The words of one choice, in the order they are offered.
std::vector<const Word*> WordsOf(Choice choice);

// The Chinese name of a kept word (of any choice) as the record's documents print it: "首次检定",
// "绕线元件", "四线制", "恒温槽" …; any other text as it is.
QString WordName(const QString& word);

// The name of a word as the window shows it, in the window's language.
QString ShownName(const Word& word);

// The kept word of a choice for an input's text (spaces around it aside): the kept word itself, its
// name or one of its aliases; an empty text is an empty word (nothing recorded); none for any other
// text.
std::optional<QString> KeptWord(Choice choice, const QString& text);

// The texts KeptWord accepts for a choice, for a message: the kept words, then the names and the
// aliases, "first, subsequent, 首次检定, 首次, 后续检定, 后续".
QString AcceptedTexts(Choice choice);

// The verdict words of calc::Passed and calc::Failed, for the texts a record keeps: whether a verdict
// is "合格", whether it is "不合格", byte for byte.
bool Passed(const QString& verdict);
bool Failed(const QString& verdict);

}  // namespace record
