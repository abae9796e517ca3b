// A TCP peer of the test's own on loopback, standing for an instrument that answers, stays silent
// or misbehaves in one precise way. It listens on 127.0.0.1 (or ::1) at a free port and plays one
// script for each connection it accepts, in a thread of its own, with blocking calls; every wait is
// bounded, so a script that waits in vain ends the test with a failure instead of hanging it.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QTcpSocket;

namespace testpeer {

// One accepted connection, as a script sees it.
class Connection {
 public:
  explicit Connection(QTcpSocket& socket, std::vector<QByteArray>& received, std::mutex& lock);
  // The next command up to and including `end`; what the instrument sent is also kept for the test.
  // Empty when the connection closed or nothing came within ten seconds.
  QByteArray take(const QByteArray& end = "\n");
  // The same within ms milliseconds; empty, and no failure, when no command came by then.
  QByteArray takeWithin(int ms, const QByteArray& end = "\n");
  void send(const QByteArray& bytes);
  // Waits (ten seconds at most) until the instrument closes the connection.
  void awaitClose();
  // Closes the connection from this side.
  void close();

 private:
  QByteArray takeBy(int ms, const QByteArray& end, bool mustCome);

  QTcpSocket& socket_;
  QByteArray buffer_;
  std::vector<QByteArray>& received_;
  std::mutex& lock_;
};

class Peer {
 public:
  using Script = std::function<void(Connection&)>;
  // Listens at once; plays the scripts on the connections in order. host: 127.0.0.1 or ::1.
  explicit Peer(std::vector<Script> scripts, const QHostAddress& host = QHostAddress(QHostAddress::LocalHost));
  ~Peer();

  bool listening() const { return port_ != 0; }
  // tcp://127.0.0.1:PORT or tcp://[::1]:PORT
  QString address() const;
  // Waits for the scripts to end; then every command taken, in order, with its line ending.
  std::vector<QByteArray> finish();

 private:
  QHostAddress host_;
  quint16 port_ = 0;
  std::vector<QByteArray> received_;
  std::mutex lock_;
  std::thread thread_;
};

}  // namespace testpeer
