// The verification station's part of the database: the laboratory's instrument profiles, the
// sessions and their kept readings, and the records of a session kept with its end.
#include "db/Station.h"

#include <QSqlError>
#include <QStringList>
#include <QSysInfo>
#include <cmath>

#include "db/Tables.h"
#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/RecordSaving.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

const QString kKept = QStringLiteral("kept");

// The session's row, locked against other writers until the transaction ends (SQLite's write lock
// is held already). Fails when there is none, or when its records were kept.
void LockOpenSession(const Session& s, qint64 id, const QString& doing) {
  QSqlQuery q = s.Run(s.backend == Backend::PostgreSQL
                          ? QStringLiteral("SELECT state, records FROM station_sessions WHERE id = ? FOR UPDATE")
                          : QStringLiteral("SELECT state, records FROM station_sessions WHERE id = ?"),
                      {id}, doing);
  const Columns c(q);
  if (!q.next()) s.Fail(doing, QStringLiteral("there is no session %1").arg(id));
  if (c["state"].toString() == kKept)
    s.Fail(doing, QStringLiteral("the records of session %1 were kept (numbers %2); it is closed")
                      .arg(id)
                      .arg(c["records"].toString()));
}

QString Now() { return UtcText(QDateTime::currentDateTimeUtc()); }

}  // namespace

QList<InstrumentProfileRow> ReadInstrumentProfiles(const Database& database) {
  const Action action(database);
  const Session& s = action.session();
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM instrument_profiles p ORDER BY p.name")
                          .arg(ColumnList(InstrumentProfilesTable(), QStringLiteral("p"))),
                      {}, QStringLiteral("read the instrument profiles"));
  const Columns c(q);
  QList<InstrumentProfileRow> list;
  while (q.next())
    list << InstrumentProfileRow{c["name"].toString(), c["profile"].toString().toUtf8(), FromUtcText(c["saved_at"])};
  return list;
}

void SaveInstrumentProfile(Database& database, const QString& name, const QByteArray& text) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("keep the instrument profile %1").arg(Quoted(name));
  if (name.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("a profile needs a name"));
  if (text.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("the profile's text is empty"));
  const QString profile = QString::fromUtf8(text);
  if (profile.toUtf8() != text) s.Fail(doing, QStringLiteral("the profile's text is not UTF-8"));
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    QSqlQuery existing = s.Run(QStringLiteral("SELECT id FROM instrument_profiles WHERE name = ?"), {name}, doing);
    qint64 id = 0;
    if (existing.next()) {
      id = existing.value(0).toLongLong();
      existing.finish();
      s.Run(QStringLiteral("UPDATE instrument_profiles SET profile = ?, saved_at = ? WHERE id = ?"),
            {profile, Now(), id}, doing);
    } else {
      id = InsertRow(s, InstrumentProfilesTable(), {{"name", name}, {"profile", profile}, {"saved_at", Now()}}, doing);
    }
    KeepVersions(s, head, InstrumentProfilesTable(), {id}, doing);
    transaction.Commit();
  });
}

qint64 AddStationSession(Database& database, const QString& plan, const QString& settings,
                         const QString& operatorName) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("keep a new station session");
  qint64 id = 0;
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    const QString now = Now();
    id = InsertRow(s, StationSessionsTable(),
                   {{"plan", plan},
                    {"settings", settings},
                    {"state", QStringLiteral("running")},
                    {"message", QStringLiteral("")},
                    {"operator_name", TextOrEmpty(operatorName)},
                    {"station", QSysInfo::machineHostName()},
                    {"started_at", now},
                    {"updated_at", now},
                    {"records", QStringLiteral("")}},
                   doing);
    KeepVersions(s, head, StationSessionsTable(), {id}, doing);
    transaction.Commit();
  });
  return id;
}

void SetStationSessionState(Database& database, qint64 id, const QString& state, const QString& message) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("mark session %1 %2").arg(id).arg(state);
  if (state != QLatin1String("running") && state != QLatin1String("paused") && state != QLatin1String("finished"))
    s.Fail(doing, QStringLiteral("a session is running, paused or finished"));
  s.Retrying([&] {
    Transaction transaction(s, doing);
    LockOpenSession(s, id, doing);
    s.Run(QStringLiteral("UPDATE station_sessions SET state = ?, message = ?, updated_at = ? WHERE id = ?"),
          {state, TextOrEmpty(message), Now(), id}, doing);
    transaction.Commit();
  });
}

void AddStationReading(Database& database, qint64 sessionId, const StationReadingRow& r) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("keep reading %1 of session %2").arg(r.number).arg(sessionId);
  if (!std::isfinite(r.value)) s.Fail(doing, QStringLiteral("the value is not a finite number"));
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    LockOpenSession(s, sessionId, doing);
    QSqlQuery last = s.Run(QStringLiteral("SELECT MAX(number) FROM station_readings WHERE session_id = ?"),
                           {sessionId}, doing);
    const qint64 expected = last.next() ? last.value(0).toLongLong() + 1 : 1;
    if (r.number != expected)
      s.Fail(doing, QStringLiteral("the next reading of the session is number %1").arg(expected));
    const qint64 readingId = InsertRow(s, StationReadingsTable(),
              {{"session_id", sessionId},
               {"number", r.number},
               {"taken_at", UtcText(r.takenAt)},
               {"point", r.point},
               {"channel", r.channel},
               {"reading", r.reading},
               {"role", r.role},
               {"value", s.Real(r.value)},
               {"reply", TextOrEmpty(r.reply)},
               {"refused", TextOrEmpty(r.refused)},
               {"accepted", TextOrEmpty(r.accepted)}},
              doing);
    KeepVersions(s, head, StationReadingsTable(), {readingId}, doing);
    transaction.Commit();
  });
}

namespace {

StationSessionRow SessionFrom(const Columns& c) {
  StationSessionRow row;
  row.id = c["id"].toLongLong();
  row.plan = c["plan"].toString();
  row.settings = c["settings"].toString();
  row.state = c["state"].toString();
  row.message = c["message"].toString();
  row.operatorName = c["operator_name"].toString();
  row.station = c["station"].toString();
  row.startedAt = FromUtcText(c["started_at"]);
  row.updatedAt = FromUtcText(c["updated_at"]);
  row.records = c["records"].toString();
  return row;
}

}  // namespace

std::optional<StationSessionRow> ReadStationSession(const Database& database, qint64 id) {
  const Action action(database);
  const Session& s = action.session();
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM station_sessions s WHERE s.id = ?")
                          .arg(ColumnList(StationSessionsTable(), QStringLiteral("s"))),
                      {id}, QStringLiteral("read session %1").arg(id));
  const Columns c(q);
  if (!q.next()) return std::nullopt;
  return SessionFrom(c);
}

QList<StationSessionRow> ReadOpenStationSessions(const Database& database) {
  const Action action(database);
  const Session& s = action.session();
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM station_sessions s WHERE s.state <> ? ORDER BY s.started_at DESC, s.id DESC")
                          .arg(ColumnList(StationSessionsTable(), QStringLiteral("s"))),
                      {kKept}, QStringLiteral("read the open sessions"));
  const Columns c(q);
  QList<StationSessionRow> list;
  while (q.next()) list << SessionFrom(c);
  return list;
}

QList<StationReadingRow> ReadStationReadings(const Database& database, qint64 sessionId) {
  const Action action(database);
  const Session& s = action.session();
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM station_readings r WHERE r.session_id = ? ORDER BY r.number")
                          .arg(ColumnList(StationReadingsTable(), QStringLiteral("r"))),
                      {sessionId}, QStringLiteral("read the readings of session %1").arg(sessionId));
  const Columns c(q);
  QList<StationReadingRow> list;
  while (q.next()) {
    StationReadingRow r;
    r.number = c["number"].toLongLong();
    r.takenAt = FromUtcText(c["taken_at"]);
    r.point = c["point"].toInt();
    r.channel = c["channel"].toString();
    r.reading = c["reading"].toInt();
    r.role = c["role"].toString();
    r.value = c["value"].toDouble();
    r.reply = c["reply"].toString();
    r.refused = c["refused"].toString();
    r.accepted = c["accepted"].toString();
    list << r;
  }
  return list;
}

QList<qint64> KeepStationRecords(Database& database, qint64 sessionId,
                                 const std::vector<PreparedRecord>& records) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("keep the records of session %1").arg(sessionId);
  return SaveRecordsThen(action, records, doing, [&](const QList<qint64>& ids) {
    LockOpenSession(s, sessionId, doing);
    QStringList numbers;
    for (const qint64 id : ids) numbers << QString::number(id);
    s.Run(QStringLiteral("UPDATE station_sessions SET state = ?, message = ?, updated_at = ?, records = ? WHERE id = ?"),
          {kKept, QStringLiteral(""), Now(), numbers.join(QLatin1Char(',')), sessionId}, doing);
    // The records kept are the session's close: a new version (its state is progress only).
    ChainHead head = LockChain(s, doing);
    KeepVersions(s, head, StationSessionsTable(), {sessionId}, doing);
  });
}

}  // namespace db
