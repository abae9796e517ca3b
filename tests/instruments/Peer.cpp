// The test's own TCP peer; see Peer.h.
#include "tests/instruments/Peer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <future>

namespace testpeer {

namespace {
// The limit applies to each wait, not to a whole script, so a script with several waits can take
// longer.
constexpr int kWaitMs = 10000;
}

Connection::Connection(QTcpSocket& socket, std::vector<QByteArray>& received, std::mutex& lock)
    : socket_(socket), received_(received), lock_(lock) {}

QByteArray Connection::take(const QByteArray& end) { return takeBy(kWaitMs, end, true); }

QByteArray Connection::takeWithin(int ms, const QByteArray& end) { return takeBy(ms, end, false); }

// Commands are cut from buffer_, which outlives the call. If "A\nB\n" arrives at once, the first
// call returns "A\n" and the next returns "B\n" without touching the socket.
QByteArray Connection::takeBy(int ms, const QByteArray& end, bool mustCome) {
  // Set once for the whole call, so bytes trickling in without an end mark do not extend the wait.
  const QDeadlineTimer deadline(ms);
  for (;;) {
    const qsizetype at = buffer_.indexOf(end);
    if (at >= 0) {
      const QByteArray command = buffer_.left(at + end.size());
      buffer_.remove(0, at + end.size());
      const std::lock_guard<std::mutex> guard(lock_);
      received_.push_back(command);
      return command;
    }
    if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      // The wait also fails when the connection closes, which is no test failure here. An
      // incomplete command stays in buffer_.
      if (deadline.hasExpired() && mustCome) ADD_FAILURE() << "the peer waited in vain for a command";
      return {};
    }
    buffer_ += socket_.readAll();
  }
}

void Connection::send(const QByteArray& bytes) {
  socket_.write(bytes);
  // write() only queues the bytes, and this thread runs no event loop, so the waits are what send
  // them.
  while (socket_.bytesToWrite() > 0)
    if (!socket_.waitForBytesWritten(kWaitMs)) return;
}

void Connection::awaitClose() {
  const QDeadlineTimer deadline(kWaitMs);
  while (socket_.state() == QAbstractSocket::ConnectedState) {
    if (!socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      if (deadline.hasExpired()) ADD_FAILURE() << "the instrument did not close the connection";
      // A wait that fails early while the socket is still connected goes round again with the time
      // left.
      if (deadline.hasExpired() || socket_.state() != QAbstractSocket::ConnectedState) break;
    }
    buffer_ += socket_.readAll();
  }
  // Picks up bytes that arrived together with the close; all leftovers are recorded as one entry,
  // not split into commands.
  buffer_ += socket_.readAll();
  if (!buffer_.isEmpty()) {
    // Whatever came after the script's last command, for the test to see.
    const std::lock_guard<std::mutex> guard(lock_);
    received_.push_back(buffer_);
    buffer_.clear();
  }
}

void Connection::close() {
  socket_.disconnectFromHost();
  if (socket_.state() != QAbstractSocket::UnconnectedState) socket_.waitForDisconnected(kWaitMs);
}

Peer::Peer(std::vector<Script> scripts, const QHostAddress& host) : host_(host) {
  std::promise<quint16> ready;
  std::future<quint16> port = ready.get_future();
  // The server and its sockets are created inside the thread that uses them, as Qt requires.
  // Scripts run one after another, and a connection that never comes ends the rest.
  thread_ = std::thread([this, scripts = std::move(scripts), ready = std::move(ready)]() mutable {
    QTcpServer server;
    if (!server.listen(host_, 0)) {
      // The constructor is blocked on this promise, so failure must set it too; port 0 makes
      // listening() false.
      ready.set_value(0);
      return;
    }
    ready.set_value(server.serverPort());
    for (const Script& script : scripts) {
      if (!server.waitForNewConnection(kWaitMs)) {
        ADD_FAILURE() << "the instrument did not connect to the peer";
        return;
      }
      std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
      Connection connection(*socket, received_, lock_);
      script(connection);
      connection.close();
    }
  });
  port_ = port.get();
}

Peer::~Peer() {
  // Destroying a joinable std::thread terminates the program, and the thread uses this object's
  // members. After finish() there is nothing left to join.
  if (thread_.joinable()) thread_.join();
}

QString Peer::address() const {
  // The brackets keep the colons of an IPv6 address apart from the one before the port.
  const QString host = host_.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host_.toString()) : host_.toString();
  return QStringLiteral("tcp://%1:%2").arg(host).arg(port_);
}

std::vector<QByteArray> Peer::finish() {
  if (thread_.joinable()) thread_.join();
  const std::lock_guard<std::mutex> guard(lock_);
  return received_;
}

}  // namespace testpeer
