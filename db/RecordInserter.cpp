#include "db/internal/RecordInserter.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>
#include <cstring>

#include "db/Tables.h"
#include "db/internal/Watchdog.h"

namespace db {
namespace {

// PostgreSQL's name for the prepared INSERT of a connection.
constexpr char kStatementName[] = "vestrel_record_insert";
// Rows sent in one pipeline before their results are read: few enough that the server's answers
// never fill the socket while the program is still sending.
constexpr std::size_t kPipelineRows = 200;
// SQLite: rows inserted by one statement. Each statement that adds records also adds their serials
// to the serial's trigram table through the records' trigger, and a full-text table writes what it
// gathered at the end of every statement: many rows a statement keep that work from being done for
// every record. (64 rows of the records' columns stay far below SQLite's limit of bound values.)
constexpr std::size_t kSqliteRows = 64;

template <typename Handle>
Handle* HandleOf(const QSqlDatabase& connection, const char* typeName, const char* otherName) {
  if (!connection.isValid() || !connection.driver()) return nullptr;
  const QVariant handle = connection.driver()->handle();
  if (!handle.isValid() || (std::strcmp(handle.typeName(), typeName) != 0 &&
                            std::strcmp(handle.typeName(), otherName) != 0))
    return nullptr;
  return *static_cast<Handle* const*>(handle.constData());
}

// The INSERT of every column with PostgreSQL's numbered parameters ($1, $2 …).
QByteArray NumberedInsert() {
  const QString text = InsertRowsStatement(RecordsTable(), 1);
  QString numbered;
  int n = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char('?'))
      numbered += QStringLiteral("$%1").arg(++n);
    else
      numbered += c;
  }
  return numbered.toUtf8();
}

// A text that holds a NUL byte, shown whole with the byte written \0.
void CheckNoNul(const Session& session, const Cells& cells, const QString& doing) {
  for (const Cell& cell : cells) {
    if (cell.null || cell.kind != Cell::Kind::Text || !cell.utf8.contains('\0')) continue;
    QString shown = QString::fromUtf8(cell.utf8);
    shown.replace(QChar(0), QStringLiteral("\\0"));
    session.Fail(doing, QStringLiteral("the text \"%1\" holds a NUL byte (shown as \\0), which cannot "
                                       "be stored")
                            .arg(shown));
  }
}

}  // namespace

struct RecordInserter::Impl {
  sqlite3* lite = nullptr;
  sqlite3_stmt* statement = nullptr;  // one row
  sqlite3_stmt* many = nullptr;       // kSqliteRows rows
  PGconn* pg = nullptr;
  bool prepared = false;
  std::vector<QByteArray> texts;  // PostgreSQL: the values of a row as texts

  ~Impl() {
    if (statement) sqlite3_finalize(statement);
    if (many) sqlite3_finalize(many);
  }
};

RecordInserter::RecordInserter(const Session& session)
    : session_(session), impl_(std::make_unique<Impl>()) {
  if (session.backend == Backend::SQLite)
    impl_->lite = HandleOf<sqlite3>(session.connection, "sqlite3*", "sqlite3 *");
  else
    impl_->pg = HandleOf<PGconn>(session.connection, "pg_conn*", "PGconn*");
}

RecordInserter::~RecordInserter() = default;

void RecordInserter::Insert(const std::vector<Row>& rows, const QString& doing) {
  for (const Row& row : rows) CheckNoNul(session_, *row.cells, doing);
  const Session& s = session_;

  if (s.backend == Backend::SQLite) {
    sqlite3* db = impl_->lite;
    if (!db) s.Fail(doing, QStringLiteral("the SQLite connection cannot be reached"));
    const auto fail = [&](int code) {
      s.Fail(doing, QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db)),
                              QSqlError::StatementError, QString::number(code)));
    };
    const auto prepare = [&](sqlite3_stmt*& statement, std::size_t count) {
      if (statement) return statement;
      const QByteArray sql =
          InsertRowsStatement(RecordsTable(), int(count)).toUtf8();
      const int code = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr);
      if (code != SQLITE_OK) fail(sqlite3_extended_errcode(db));
      return statement;
    };
    for (std::size_t first = 0; first < rows.size();) {
      const std::size_t count = rows.size() - first >= kSqliteRows ? kSqliteRows : 1;
      sqlite3_stmt* st = count == 1 ? prepare(impl_->statement, 1) : prepare(impl_->many, count);
      sqlite3_reset(st);
      int at = 1;
      for (std::size_t r = first; r < first + count; ++r) {
        const Row& row = rows[r];
        sqlite3_bind_int64(st, at++, row.id);
        for (const Cell& cell : *row.cells) {
          if (cell.null) {
            sqlite3_bind_null(st, at++);
            continue;
          }
          switch (cell.kind) {
            case Cell::Kind::Text:
              sqlite3_bind_text(st, at++, cell.utf8.constData(), int(cell.utf8.size()), SQLITE_STATIC);
              break;
            case Cell::Kind::Real:
              sqlite3_bind_double(st, at++, cell.real);
              break;
            case Cell::Kind::Integer:
              sqlite3_bind_int64(st, at++, cell.integer);
              break;
          }
        }
        sqlite3_bind_int64(st, at++, row.chainNo);
        sqlite3_bind_text(st, at++, row.chainHash.constData(), int(row.chainHash.size()), SQLITE_STATIC);
      }
      const int code = sqlite3_step(st);
      if (code != SQLITE_DONE) {
        const int extended = sqlite3_extended_errcode(db);
        sqlite3_reset(st);
        fail(extended);
      }
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      first += count;
    }
    return;
  }

  PGconn* conn = impl_->pg;
  if (!conn) s.Fail(doing, QStringLiteral("the PostgreSQL connection cannot be reached"));
  const auto failWith = [&](const QString& why) {
    s.Fail(doing, QSqlError(QString(), why.trimmed(), QSqlError::StatementError));
  };
  if (!impl_->prepared) {
    const Watched watched(s.watchdog, s.connection);
    const QByteArray sql = NumberedInsert();
    PGresult* result = PQprepare(conn, kStatementName, sql.constData(), 0, nullptr);
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    const QString why = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(conn));
    PQclear(result);
    if (!ok) failWith(why);
    impl_->prepared = true;
  }

  for (std::size_t first = 0; first < rows.size(); first += kPipelineRows) {
    const std::size_t last = std::min(rows.size(), first + kPipelineRows);
    const Watched watched(s.watchdog, s.connection);
    if (PQenterPipelineMode(conn) != 1) failWith(QString::fromUtf8(PQerrorMessage(conn)));
    QString error;
    for (std::size_t r = first; r < last && error.isEmpty(); ++r) {
      const Row& row = rows[r];
      auto& texts = impl_->texts;
      texts.clear();
      texts.push_back(QByteArray::number(row.id));
      std::vector<const char*> values;
      values.reserve(row.cells->size() + 3);
      for (const Cell& cell : *row.cells) {
        if (cell.null) {
          texts.emplace_back();
          continue;
        }
        switch (cell.kind) {
          case Cell::Kind::Text:
            texts.push_back(cell.utf8);
            break;
          case Cell::Kind::Real:
            texts.push_back(s.Real(cell.real).toString().toLatin1());
            break;
          case Cell::Kind::Integer:
            texts.push_back(QByteArray::number(cell.integer));
            break;
        }
      }
      texts.push_back(QByteArray::number(row.chainNo));
      texts.push_back(row.chainHash);
      values.push_back(texts[0].constData());
      for (std::size_t c = 0; c < row.cells->size(); ++c)
        values.push_back((*row.cells)[c].null ? nullptr : texts[c + 1].constData());
      values.push_back(texts[texts.size() - 2].constData());
      values.push_back(texts.back().constData());
      if (PQsendQueryPrepared(conn, kStatementName, int(values.size()), values.data(), nullptr, nullptr, 0) != 1)
        error = QString::fromUtf8(PQerrorMessage(conn));
    }
    if (error.isEmpty() && PQpipelineSync(conn) != 1) error = QString::fromUtf8(PQerrorMessage(conn));
    // The answers: one result and a NULL for each row sent, then the sync. The first error is kept;
    // the rows after it were aborted by the server.
    bool synced = false;
    while (!synced) {
      if (s.watchdog) s.watchdog->Arm(s.connection);  // each answer restarts the time allowed
      PGresult* result = PQgetResult(conn);
      if (!result) {
        if (PQstatus(conn) != CONNECTION_OK) {
          if (error.isEmpty()) error = QString::fromUtf8(PQerrorMessage(conn));
          break;
        }
        continue;
      }
      const ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_PIPELINE_SYNC) synced = true;
      else if (status != PGRES_COMMAND_OK && status != PGRES_PIPELINE_ABORTED && error.isEmpty())
        error = QString::fromUtf8(PQresultErrorMessage(result));
      PQclear(result);
    }
    if (PQstatus(conn) == CONNECTION_OK) PQexitPipelineMode(conn);
    if (!error.isEmpty()) failWith(error);
  }
}

}  // namespace db
