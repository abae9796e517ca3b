// The byte stream to an instrument, TCP (Qt Network) or serial (Qt Serial Port), used without an
// event loop: every wait blocks the calling thread for at most the time it is given.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "instruments/Address.h"

class QIODevice;

namespace instruments::internal {

class Line {
 public:
  explicit Line(const Address& address);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Opens within the time; empty on success, else why not.
  QString open(int timeoutMs);
  void close();
  bool isOpen() const;

  // Drops whatever has come in and was not read yet (a late reply to an earlier command), at most
  // kDiscardLimit bytes: an instrument that keeps talking is not listened to for ever.
  void discardInput();
  static constexpr qint64 kDiscardLimit = 1 << 20;
  // Reads and drops what comes in until nothing came for quietMs: a reply still on its way (to a
  // command whose reply timed out) is not taken for the next command's. True once the line was
  // quiet that long, or closed meanwhile; false when bytes still came after limitMs.
  bool drainUntilQuiet(int quietMs, int limitMs);
  // Sends all the bytes within the time; empty on success, else why not.
  QString write(const QByteArray& bytes, int timeoutMs);

  enum class Wait { Data, Timeout, Closed };
  // Waits until some bytes came in (Data), the time passed, or the connection closed or failed
  // (Closed, with why in `why`; the line is closed then).
  Wait waitForData(int timeoutMs, QString& why);
  // The bytes that came in so far, at most maxBytes of them (the rest stays for the next call).
  QByteArray takeData(qint64 maxBytes);

 private:
  bool closedNow(QString& why);

  Address address_;
  std::unique_ptr<QIODevice> device_;
};

}  // namespace instruments::internal
