#include "standards/internal/CertificateCheck.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "calc/Fault.h"
#include "numbertext/NumberText.h"

namespace standards {
namespace {

// The translation context of the operator's texts.
class Texts {
  Q_DECLARE_TR_FUNCTIONS(CertificateCheck)
};

Refusal Refuse(Field field, const QString& reason) { return Refusal{field, reason}; }

// A number field: the value read and rounded to double, or why it cannot be one.
struct Number {
  double value = 0;
  std::optional<Refusal> refusal;
};

Number ReadNumber(Field field, const QString& text, const std::string& sep) {
  Number number;
  const QString name = FieldName(field);
  if (text.trimmed().isEmpty()) {
    number.refusal = Refuse(field, Texts::tr("%1 不能为空").arg(name));
    return number;
  }
  long double read = 0;
  try {
    read = numtext::ParseReal(text.toStdString(), sep);
  } catch (const calc::ConversionError&) {
    number.refusal = Refuse(field, Texts::tr("%1 不是有效的数值：“%2”").arg(name, text));
    return number;
  }
  // Rounding an extended value beyond the double range would make an infinity.
  if (!std::isfinite(read) || std::fabs(read) > static_cast<long double>(DBL_MAX)) {
    number.refusal = Refuse(field, Texts::tr("%1 超出了可保存的数值范围：“%2”").arg(name, text));
    return number;
  }
  number.value = static_cast<double>(read);
  return number;
}

// A date field: null when nothing was typed, the date when it is a real one, or why it is not.
struct Date {
  QDate value;
  std::optional<Refusal> refusal;
};

Date ReadDate(Field field, const QString& text) {
  Date date;
  const QString typed = text.trimmed();
  if (typed.isEmpty()) return date;
  static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})$"));
  const QRegularExpressionMatch match = iso.match(typed);
  if (match.hasMatch()) {
    date.value = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (date.value.isValid()) return date;
  }
  date.value = QDate();
  date.refusal = Refuse(field, Texts::tr("%1 不是有效的日期（应为 yyyy-MM-dd，例如 2026-03-31）：“%2”")
                                   .arg(FieldName(field), text));
  return date;
}

QString Normalised(const QString& serial) { return serial.trimmed().toCaseFolded(); }

std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

}  // namespace

QString FieldName(Field field) {
  switch (field) {
    case Field::Serial: return Texts::tr("序列号");
    case Field::A8: return QStringLiteral("a8");
    case Field::B8: return QStringLiteral("b8");
    case Field::Rtp: return QStringLiteral("Rtp");
    case Field::W100: return QStringLiteral("W100");
    case Field::Number: return Texts::tr("证书编号");
    case Field::Calibrated: return Texts::tr("校准日期");
    case Field::Due: return Texts::tr("有效期至");
    case Field::Note: return Texts::tr("备注");
  }
  return QString();
}

CertificateCheck CheckCertificate(const CertificateInput& input, const QString& sep) {
  CertificateCheck check;
  const std::string separator = sep.toStdString();

  const struct {
    Field field;
    const QString& text;
    double db::Certificate::*member;
  } numbers[] = {
      {Field::A8, input.a8, &db::Certificate::a8},
      {Field::B8, input.b8, &db::Certificate::b8},
      {Field::Rtp, input.rtp, &db::Certificate::rtp},
      {Field::W100, input.w100, &db::Certificate::w100},
  };
  for (const auto& number : numbers) {
    const Number read = ReadNumber(number.field, number.text, separator);
    if (read.refusal) {
      check.refusal = read.refusal;
      return check;
    }
    check.certificate.*number.member = read.value;
    // The stored value is the one the calculations use, so the limits apply to it.
    if (number.field == Field::B8 && read.value == 0) {
      check.refusal = Refuse(Field::B8, Texts::tr("b8 不能为 0"));
      return check;
    }
    if (number.field == Field::Rtp && !(read.value > 0)) {
      check.refusal = Refuse(Field::Rtp, Texts::tr("Rtp 必须大于 0"));
      return check;
    }
    if (number.field == Field::W100 && !(read.value > 1)) {
      check.refusal = Refuse(Field::W100, Texts::tr("W100 必须大于 1"));
      return check;
    }
  }

  const Date calibrated = ReadDate(Field::Calibrated, input.calibrated);
  if (calibrated.refusal) {
    check.refusal = calibrated.refusal;
    return check;
  }
  const Date due = ReadDate(Field::Due, input.due);
  if (due.refusal) {
    check.refusal = due.refusal;
    return check;
  }
  if (calibrated.value.isValid() && due.value.isValid() && !(due.value > calibrated.value)) {
    check.refusal = Refuse(Field::Due, Texts::tr("有效期至（%1）必须晚于校准日期（%2）")
                                           .arg(due.value.toString(Qt::ISODate),
                                                calibrated.value.toString(Qt::ISODate)));
    return check;
  }
  check.certificate.calibrated = calibrated.value;
  check.certificate.due = due.value;
  check.certificate.number = input.number;
  check.certificate.note = input.note;
  return check;
}

std::optional<Refusal> CheckSerial(const QString& serial, const QStringList& existingSerials) {
  if (serial.trimmed().isEmpty()) return Refuse(Field::Serial, Texts::tr("序列号不能为空"));
  const QString wanted = Normalised(serial);
  for (const QString& existing : existingSerials) {
    if (Normalised(existing) == wanted)
      return Refuse(Field::Serial, Texts::tr("序列号“%1”已被标准器“%2”使用（包括已停用的标准器）")
                                       .arg(serial, existing));
  }
  return std::nullopt;
}

CertificateCheck CheckNewCertificate(const CertificateInput& input, const QString& sep) {
  CertificateCheck check = CheckCertificate(input, sep);
  if (!check.accepted()) return check;
  if (input.number.trimmed().isEmpty())
    check.refusal = Refuse(Field::Number, Texts::tr("%1 不能为空：新证书须有证书编号").arg(FieldName(Field::Number)));
  else if (check.certificate.due.isNull())
    check.refusal = Refuse(Field::Due, Texts::tr("%1 不能为空：新证书须有有效期").arg(FieldName(Field::Due)));
  return check;
}

CertificateCheck CheckNewStandard(const CertificateInput& input, const QString& sep,
                                  const QStringList& existingSerials) {
  if (std::optional<Refusal> refusal = CheckSerial(input.serial, existingSerials)) {
    CertificateCheck check;
    check.refusal = std::move(refusal);
    return check;
  }
  return CheckNewCertificate(input, sep);
}

QString EditableNumberText(double value, const QString& sep) {
  const std::string separator = sep.toStdString();
  const auto readsBack = [&](const std::string& text) {
    try {
      return Bits(static_cast<double>(numtext::ParseReal(text, separator))) == Bits(value);
    } catch (const calc::ConversionError&) {
      return false;
    }
  };
  std::string text = numtext::RealToText(value, separator);
  if (readsBack(text)) return QString::fromStdString(text);
  const std::string point = separator.empty() ? std::string(".") : separator;
  for (int digits = 16; digits <= 19; ++digits) {
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, digits);
    text.clear();
    for (const char* c = buffer.data(); c != written.ptr; ++c) {
      if (*c == '.')
        text += point;
      else if (*c == 'e')
        text += 'E';
      else
        text += *c;
    }
    if (readsBack(text)) break;
  }
  return QString::fromStdString(text);
}

}  // namespace standards
