// The simulator's TCP server and pseudo-terminal, and the faults shown on them.
#include "sim/internal/Service.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Bytes that are no reply a station could take for a number: a control character first (never a
// line ending), then any bytes but line endings.
QByteArray Garbage(std::mt19937_64& random) {
  QByteArray bytes;
  std::uniform_int_distribution<int> control(0x00, 0x1f);
  std::uniform_int_distribution<int> any(0x00, 0xff);
  int first = 0;
  do first = control(random); while (first == '\n' || first == '\r');
  bytes += static_cast<char>(first);
  while (bytes.size() < 8) {
    const int b = any(random);
    if (b != '\n' && b != '\r') bytes += static_cast<char>(b);
  }
  return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Conversation::Conversation(Bench& bench, Write write, Drop drop, QObject* parent)
    : QObject(parent), bench_(bench), write_(std::move(write)), drop_(std::move(drop)) {}

void Conversation::receive(const QByteArray& bytes) {
  input_ += bytes;
  work();
}

void Conversation::work() {
  while (!waiting_ && !dropped_) {
    qsizetype end = -1;
    for (qsizetype i = 0; i < input_.size(); ++i)
      if (input_[i] == '\n' || input_[i] == '\r') {
        end = i;
        break;
      }
    if (end < 0) return;
    const QByteArray line = input_.left(end);
    input_.remove(0, end + 1);
    if (line.trimmed().isEmpty()) continue;
    if (bench_.faults.dropAfter >= 0 && replies_ >= bench_.faults.dropAfter) {
      dropped_ = true;
      drop_();
      return;
    }
    const double seconds = static_cast<double>(bench_.clock.nsecsElapsed()) / 1e9;
    const std::optional<QByteArray> reply = bench_.simulator.handle(line, seconds);
    if (!reply) continue;
    QByteArray bytes = *reply;
    if (bench_.faults.garbageRate > 0 &&
        std::uniform_real_distribution<double>(0, 1)(bench_.faultRandom) < bench_.faults.garbageRate)
      bytes = Garbage(bench_.faultRandom);
    if (bench_.faults.slowMs > 0) {
      waiting_ = true;
      QTimer::singleShot(bench_.faults.slowMs, this, [this, bytes] {
        waiting_ = false;
        answer(bytes);
        work();
      });
      return;
    }
    answer(bytes);
  }
}

void Conversation::answer(const QByteArray& reply) {
  if (bench_.faults.noEndAfter >= 0 && replies_ >= bench_.faults.noEndAfter && !endless_) {
    endless_ = true;
    ++replies_;
    write_(QByteArray(kEndlessReplyBytes, '1'));
    return;
  }
  ++replies_;
  write_(reply + instruments::LineEndingBytes(bench_.simulator.profile().replyEnd));
}

// ---------------------------------------------------------------------------------------------

TcpService::TcpService(Bench& bench) : bench_(bench), server_(std::make_unique<QTcpServer>()) {
  connect(server_.get(), &QTcpServer::newConnection, this, [this] { next(); });
}

TcpService::~TcpService() {
  // Nothing comes back here while the server and its client are taken down.
  server_->disconnect(this);
  if (client_ != nullptr) {
    client_->disconnect(this);
    client_->abort();
  }
}

QString TcpService::listen(const QHostAddress& host, quint16 port) {
  if (!server_->listen(host, port)) return server_->errorString();
  return {};
}

QString TcpService::where() const {
  const QHostAddress host = server_->serverAddress();
  const QString text = host.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(host.toString()) : host.toString();
  return text + QLatin1Char(':') + QString::number(server_->serverPort());
}

// Takes the next waiting client when none is being served.
void TcpService::next() {
  if (client_ != nullptr) return;
  client_ = server_->nextPendingConnection();
  if (client_ == nullptr) return;
  QTcpSocket* socket = client_;
  socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  auto* conversation = new Conversation(
      bench_, [socket](const QByteArray& bytes) { socket->write(bytes); }, [socket] { socket->disconnectFromHost(); },
      socket);
  connect(socket, &QTcpSocket::readyRead, conversation, [socket, conversation] { conversation->receive(socket->readAll()); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
    if (client_ == socket) client_ = nullptr;
    socket->deleteLater();
    next();
  });
  if (socket->state() != QAbstractSocket::ConnectedState) {
    // The client left while it waited for its turn.
    client_ = nullptr;
    socket->deleteLater();
    QTimer::singleShot(0, this, [this] { next(); });
    return;
  }
  // Commands that came while the client waited for its turn.
  if (socket->bytesAvailable() > 0) conversation->receive(socket->readAll());
}

// ---------------------------------------------------------------------------------------------

PtyService::PtyService(Bench& bench, NewLine onNewLine) : bench_(bench), onNewLine_(std::move(onNewLine)) {}

PtyService::~PtyService() { closePty(); }

QString PtyService::open() {
  closePty();
  master_ = posix_openpt(O_RDWR | O_NOCTTY);
  if (master_ < 0) return QStringLiteral("posix_openpt: %1").arg(QString::fromLocal8Bit(strerror(errno)));
  const char* name = nullptr;
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || (name = ptsname(master_)) == nullptr) {
    const QString why = QStringLiteral("pseudo-terminal: %1").arg(QString::fromLocal8Bit(strerror(errno)));
    closePty();
    return why;
  }
  path_ = QString::fromLocal8Bit(name);
  slave_ = ::open(name, O_RDWR | O_NOCTTY);
  termios settings{};
  if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) {
    const QString why = QStringLiteral("%1: %2").arg(path_, QString::fromLocal8Bit(strerror(errno)));
    closePty();
    return why;
  }
  // A serial line carries bytes as they are: no echo, no line editing, no translation.
  cfmakeraw(&settings);
  tcsetattr(slave_, TCSANOW, &settings);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

  notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { readable(); });
  conversation_ = new Conversation(
      bench_, [this](const QByteArray& bytes) { write(bytes); },
      [this] {
        // Hang up, then offer a new line once this call has returned.
        QTimer::singleShot(0, this, [this] {
          const QString why = open();
          onNewLine_(why.isEmpty() ? path_ : QString(), why);
        });
        if (notifier_ != nullptr) notifier_->setEnabled(false);
        if (master_ >= 0) ::close(master_);
        master_ = -1;
      },
      this);
  return {};
}

void PtyService::closePty() {
  delete notifier_;
  notifier_ = nullptr;
  delete conversation_;
  conversation_ = nullptr;
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  master_ = slave_ = -1;
}

void PtyService::readable() {
  char block[4096];
  for (;;) {
    if (master_ < 0) return;
    const ssize_t got = ::read(master_, block, sizeof block);
    if (got > 0) {
      conversation_->receive(QByteArray(block, static_cast<qsizetype>(got)));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return;  // nothing more for now (EAGAIN)
  }
}

void PtyService::write(const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size() && master_ >= 0) {
    const ssize_t put = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (put > 0) {
      done += put;
    } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;  // nobody reads the line: the reply is lost, as on a real line
    } else {
      return;
    }
  }
}

}  // namespace sim
