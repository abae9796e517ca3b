// The errors of the instruments and the quoting of replies in their messages.
#include "instruments/Errors.h"

namespace instruments {

InstrumentError::InstrumentError(Fault fault, const QString& address, const QString& channel, const QByteArray& command,
                                 const QByteArray& reply, const QString& message)
    : Error(message.toStdString()), fault_(fault), address_(address), channel_(channel), command_(command), reply_(reply) {}

QString QuotedBytes(const QByteArray& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  QString text;
  text.reserve(bytes.size() + 2);
  text += QLatin1Char('"');
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '"': text += QStringLiteral("\\\""); break;
      case '\\': text += QStringLiteral("\\\\"); break;
      case '\t': text += QStringLiteral("\\t"); break;
      case '\r': text += QStringLiteral("\\r"); break;
      case '\n': text += QStringLiteral("\\n"); break;
      default:
        if (b >= 0x20 && b < 0x7f) {
          text += QLatin1Char(c);
        } else {
          text += QStringLiteral("\\x");
          text += QLatin1Char(kHex[b >> 4]);
          text += QLatin1Char(kHex[b & 0xf]);
        }
    }
  }
  text += QLatin1Char('"');
  return text;
}

QString QuotedReply(const QByteArray& bytes) {
  if (bytes.size() <= kQuotedReplyBytes) return QuotedBytes(bytes);
  return QStringLiteral("%1 (the first %2 of %3 bytes)").arg(QuotedBytes(bytes.left(kQuotedReplyBytes))).arg(kQuotedReplyBytes).arg(bytes.size());
}

}  // namespace instruments
