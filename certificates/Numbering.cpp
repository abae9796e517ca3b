#include "certificates/Numbering.h"

#include <QRegularExpression>
#include <algorithm>

namespace certificates {
namespace {

[[noreturn]] void Refuse(const QString& why) { throw PatternError(why.toStdString()); }

void CheckLiteral(const QString& text, const QString& what) {
  for (const QChar c : text) {
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      Refuse(QStringLiteral("the %1 holds a control character").arg(what));
    if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
      Refuse(QStringLiteral("the %1 holds a slash, which cannot be part of a file name").arg(what));
  }
}

}  // namespace

NumberPattern::NumberPattern(const QString& prefix, const QString& pattern) : prefix_(prefix) {
  CheckLiteral(prefix, QStringLiteral("prefix"));
  CheckLiteral(pattern, QStringLiteral("number pattern"));
  if (prefix.contains(QLatin1Char('{')) || prefix.contains(QLatin1Char('}')))
    Refuse(QStringLiteral("the prefix holds a brace"));
  static const QRegularExpression field(QStringLiteral("\\{([^{}]*)\\}"));
  int yearAt = -1, yearEnd = -1, seqAt = -1, seqEnd = -1;
  QString rest = pattern;
  for (auto it = field.globalMatch(pattern); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(1);
    static const QRegularExpression padded(QStringLiteral("^seq:0([1-9])$"));
    if (name == QLatin1String("year")) {
      if (yearAt >= 0) Refuse(QStringLiteral("the number pattern has {year} twice"));
      yearAt = int(m.capturedStart());
      yearEnd = int(m.capturedEnd());
    } else if (name == QLatin1String("seq") || padded.match(name).hasMatch()) {
      if (seqAt >= 0) Refuse(QStringLiteral("the number pattern has the sequence number twice"));
      seqAt = int(m.capturedStart());
      seqEnd = int(m.capturedEnd());
      width_ = name == QLatin1String("seq") ? 0 : padded.match(name).captured(1).toInt();
    } else {
      Refuse(QStringLiteral("the number pattern has an unknown field {%1} (known: {year}, {seq}, "
                            "{seq:05})")
                 .arg(name));
    }
    for (int i = int(m.capturedStart()); i < int(m.capturedEnd()); ++i) rest[i] = QLatin1Char(' ');
  }
  if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
    Refuse(QStringLiteral("the number pattern has a brace that opens or closes no field"));
  if (yearAt < 0) Refuse(QStringLiteral("the number pattern lacks {year}"));
  if (seqAt < 0) Refuse(QStringLiteral("the number pattern lacks the sequence number {seq}"));
  yearFirst_ = yearAt < seqAt;
  const int firstAt = std::min(yearAt, seqAt), firstEnd = yearFirst_ ? yearEnd : seqEnd;
  const int secondAt = std::max(yearAt, seqAt), secondEnd = yearFirst_ ? seqEnd : yearEnd;
  before_ = pattern.left(firstAt);
  between_ = pattern.mid(firstEnd, secondAt - firstEnd);
  after_ = pattern.mid(secondEnd);
}

QString NumberPattern::format(int year, qint64 sequence) const {
  const QString yearText = QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
  const QString seqText = QStringLiteral("%1").arg(sequence, width_, 10, QLatin1Char('0'));
  return prefix_ + before_ + (yearFirst_ ? yearText : seqText) + between_ +
         (yearFirst_ ? seqText : yearText) + after_;
}

}  // namespace certificates
