// How the simulator is reached: a TCP server that serves one client after another, or a
// pseudo-terminal that stands for a serial line; and the faults it can be told to show.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <random>

#include "sim/internal/Simulator.h"

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

namespace sim {

struct Faults {
  int dropAfter = -1;        // replies before the connection drops; -1: never
  double garbageRate = 0;    // the part of the replies that are garbage bytes, 0 to 1
  int slowMs = 0;            // each reply's delay
  int noEndAfter = -1;       // replies before one that never ends; -1: never
};

// The reply without end: this many digits and no line end.
inline constexpr int kEndlessReplyBytes = 256 * 1024;

// What the services share: the simulated instrument, its clock, the faults and their generator.
struct Bench {
  Simulator& simulator;
  Faults faults;
  std::mt19937_64 faultRandom;
  QElapsedTimer clock;
};

// One conversation: command lines in (ended by "\n", "\r\n" or "\r"; empty lines skipped), one
// after another, each reply sent with the profile's reply end after the delay of slow=MS before the
// next command is taken. After drop-after=N replies, the next command drops the connection instead
// of being answered. With garbage=RATE, that part of the replies (drawn from the seeded generator)
// are 8 bytes that are no number: a control character first, then any bytes but line endings.
// After no-end=N replies, the next reply is kEndlessReplyBytes digits without a line end (once).
class Conversation : public QObject {
 public:
  using Write = std::function<void(const QByteArray& bytes)>;
  using Drop = std::function<void()>;
  Conversation(Bench& bench, Write write, Drop drop, QObject* parent);

  void receive(const QByteArray& bytes);

 private:
  void work();
  void answer(const QByteArray& reply);

  Bench& bench_;
  Write write_;
  Drop drop_;
  QByteArray input_;
  int replies_ = 0;
  bool waiting_ = false;  // a slow reply is on its way
  bool dropped_ = false;
  bool endless_ = false;  // the reply without end was sent
};

// The TCP server. listen() returns empty when it listens, else why not.
class TcpService : public QObject {
 public:
  explicit TcpService(Bench& bench);
  ~TcpService() override;
  QString listen(const QHostAddress& host, quint16 port);
  // "HOST:PORT" as listened on, an IPv6 host in brackets.
  QString where() const;

 private:
  void next();

  Bench& bench_;
  std::unique_ptr<QTcpServer> server_;
  QTcpSocket* client_ = nullptr;
};

// The pseudo-terminal: its path is what a serial line's address names. On a drop it hangs up (the
// pseudo-terminal is closed, so a program on it sees its line fail) and opens a new one, whose path
// is reported to onNewLine (or, when none could be opened, an empty path and why).
class PtyService : public QObject {
 public:
  using NewLine = std::function<void(const QString& path, const QString& why)>;
  PtyService(Bench& bench, NewLine onNewLine);
  ~PtyService() override;
  // Opens a pseudo-terminal; returns empty when it is open, else why not.
  QString open();
  QString path() const { return path_; }

 private:
  void closePty();
  void readable();
  void write(const QByteArray& bytes);

  Bench& bench_;
  NewLine onNewLine_;
  int master_ = -1;
  int slave_ = -1;  // held open by the simulator so the line stays up between programs using it
  QString path_;
  QSocketNotifier* notifier_ = nullptr;
  Conversation* conversation_ = nullptr;
};

}  // namespace sim
