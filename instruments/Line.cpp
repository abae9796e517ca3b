// The byte stream to an instrument over Qt Network or Qt Serial Port, driven by their blocking
// waits so that no event loop is needed.
#include "instruments/internal/Line.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QTcpSocket>
#include <algorithm>

namespace instruments::internal {

namespace {

QSerialPort::Parity SerialParity(Address::Parity parity) {
  switch (parity) {
    case Address::Parity::None: return QSerialPort::NoParity;
    case Address::Parity::Even: return QSerialPort::EvenParity;
    case Address::Parity::Odd: return QSerialPort::OddParity;
    case Address::Parity::Mark: return QSerialPort::MarkParity;
    case Address::Parity::Space: return QSerialPort::SpaceParity;
  }
  return QSerialPort::NoParity;
}

QSerialPort::StopBits SerialStopBits(Address::StopBits stop) {
  switch (stop) {
    case Address::StopBits::One: return QSerialPort::OneStop;
    case Address::StopBits::OneAndHalf: return QSerialPort::OneAndHalfStop;
    case Address::StopBits::Two: return QSerialPort::TwoStop;
  }
  return QSerialPort::OneStop;
}

QSerialPort::FlowControl SerialFlow(Address::Flow flow) {
  switch (flow) {
    case Address::Flow::None: return QSerialPort::NoFlowControl;
    case Address::Flow::Hardware: return QSerialPort::HardwareControl;
    case Address::Flow::Software: return QSerialPort::SoftwareControl;
  }
  return QSerialPort::NoFlowControl;
}

}  // namespace

Line::Line(const Address& address) : address_(address) {}

Line::~Line() { close(); }

QString Line::open(int timeoutMs) {
  close();
  if (address_.kind == Address::Kind::Tcp) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(address_.host, static_cast<quint16>(address_.port));
    if (!socket->waitForConnected(timeoutMs)) {
      const QString why = socket->error() == QAbstractSocket::SocketTimeoutError
                              ? QStringLiteral("no connection within %1 ms").arg(timeoutMs)
                              : socket->errorString();
      socket->abort();
      return why;
    }
    // Commands are short and each waits for its reply: send them at once.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    device_ = std::move(socket);
    return {};
  }
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(address_.device);
  if (!port->open(QIODevice::ReadWrite)) return port->errorString();
  const bool set = port->setBaudRate(address_.baud) && port->setDataBits(static_cast<QSerialPort::DataBits>(address_.dataBits)) &&
                   port->setParity(SerialParity(address_.parity)) && port->setStopBits(SerialStopBits(address_.stopBits)) &&
                   port->setFlowControl(SerialFlow(address_.flow));
  if (!set) {
    const QString why = QStringLiteral("the line's settings were refused: ") + port->errorString();
    port->close();
    return why;
  }
  port->clear(QSerialPort::AllDirections);
  device_ = std::move(port);
  return {};
}

void Line::close() {
  if (!device_) return;
  if (auto* socket = qobject_cast<QTcpSocket*>(device_.get())) socket->abort();
  device_->close();
  device_.reset();
}

bool Line::isOpen() const { return device_ != nullptr; }

void Line::discardInput() {
  if (!device_) return;
  // What the system already holds comes into the device's buffer first.
  qint64 dropped = 0;
  while (dropped < kDiscardLimit && (device_->bytesAvailable() > 0 || device_->waitForReadyRead(0))) {
    const qint64 skipped = device_->skip(device_->bytesAvailable());
    if (skipped <= 0) break;
    dropped += skipped;
  }
  if (auto* port = qobject_cast<QSerialPort*>(device_.get())) {
    port->clear(QSerialPort::Input);
    port->clearError();  // the zero wait's timeout
  }
}

bool Line::drainUntilQuiet(int quietMs, int limitMs) {
  const QDeadlineTimer limit(limitMs);
  QDeadlineTimer quiet(quietMs);
  while (device_ && !quiet.hasExpired()) {
    if (limit.hasExpired()) return false;
    const qint64 wait = std::min(quiet.remainingTime(), limit.remainingTime());
    if (device_->bytesAvailable() > 0 || device_->waitForReadyRead(static_cast<int>(wait))) {
      device_->skip(device_->bytesAvailable());
      quiet.setRemainingTime(quietMs);
      continue;
    }
    QString why;
    if (closedNow(why)) return true;  // nothing more can come; the next command connects anew
  }
  return true;
}

QString Line::write(const QByteArray& bytes, int timeoutMs) {
  if (!device_) return QStringLiteral("not connected");
  if (device_->write(bytes) != bytes.size()) {
    const QString why = device_->errorString();
    close();
    return why;
  }
  const QDeadlineTimer deadline(timeoutMs);
  while (device_->bytesToWrite() > 0) {
    if (!device_->waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
      QString why;
      if (closedNow(why)) return why;
      return QStringLiteral("the command was not sent within %1 ms").arg(timeoutMs);
    }
  }
  return {};
}

Line::Wait Line::waitForData(int timeoutMs, QString& why) {
  if (!device_) {
    why = QStringLiteral("not connected");
    return Wait::Closed;
  }
  if (device_->bytesAvailable() > 0) return Wait::Data;
  if (device_->waitForReadyRead(timeoutMs)) return Wait::Data;
  if (closedNow(why)) return Wait::Closed;
  return Wait::Timeout;
}

QByteArray Line::takeData(qint64 maxBytes) { return device_ ? device_->read(maxBytes) : QByteArray(); }

// After a wait that gave nothing: whether the connection is gone, rather than merely quiet.
bool Line::closedNow(QString& why) {
  if (auto* socket = qobject_cast<QTcpSocket*>(device_.get())) {
    if (socket->state() == QAbstractSocket::ConnectedState) return false;
    why = socket->error() == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("the instrument closed the connection")
                                                                      : socket->errorString();
  } else if (auto* port = qobject_cast<QSerialPort*>(device_.get())) {
    if (port->error() == QSerialPort::TimeoutError || port->error() == QSerialPort::NoError) {
      port->clearError();
      return false;
    }
    why = QStringLiteral("the serial line failed: ") + port->errorString();
  }
  close();
  return true;
}

}  // namespace instruments::internal
