// The words a record keeps for the choices of a complete original record, and the Chinese names the
// record's documents (the page, the export) print for them. The kept words never change with the
// window's language; a text that is none of them is printed as it is.
#pragma once

#include <QString>

namespace record {

// VerificationRecord::verificationKind
inline constexpr char kFirstVerification[] = "first";          // 首次检定
inline constexpr char kSubsequentVerification[] = "subsequent";  // 后续检定
// VerificationRecord::elementType
inline constexpr char kWireWound[] = "wire-wound";  // 线绕元件
inline constexpr char kFilm[] = "film";             // 薄膜元件
// VerificationRecord::wiring
inline constexpr char kFourWire[] = "four-wire";    // 四线制
inline constexpr char kThreeWire[] = "three-wire";  // 三线制
// VerificationRecord::Equipment::kind
inline constexpr char kBath[] = "bath";            // 恒温槽
inline constexpr char kIcePoint[] = "ice-point";   // 冰点器
inline constexpr char kBridge[] = "bridge";        // 电桥
inline constexpr char kMeter[] = "meter";          // 测温仪表

// The verdict words of calc::Passed and calc::Failed, for the texts a record keeps: whether a verdict
// is "合格", whether it is "不合格", byte for byte.
bool Passed(const QString& verdict);
bool Failed(const QString& verdict);

// The Chinese name of a kept word (kind, element type, wiring or equipment kind) as the record's
// documents print it: "首次检定", "线绕", "四线制", "恒温槽" …; any other text as it is.
QString WordName(const QString& word);

}  // namespace record
