// What the database keeps of the verification station: the laboratory's instrument profiles, and
// each session with its readings. The database keeps texts and numbers; the station room writes
// and reads the plan, the settings and the profiles' text forms.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <vector>

#include "db/Database.h"
#include "db/Records.h"

namespace db {

// A laboratory's instrument profile, by name, in the text form of the instruments room.
struct InstrumentProfileRow {
  QString name;
  QByteArray text;
  QDateTime savedAt;  // UTC
};

// One session of the station.
struct StationSessionRow {
  qint64 id = 0;
  QString plan;      // the station's plan, its JSON text
  QString settings;  // the station's settings of the session, JSON text
  // "running", "paused", "finished" (every reading taken and verified) or "kept" (its records
  // were kept; the session is closed)
  QString state;
  QString message;   // why it paused; empty otherwise
  QString operatorName;
  QString station;   // the host name of the station that began it
  QDateTime startedAt;  // UTC
  QDateTime updatedAt;  // UTC
  QString records;   // the numbers of the records kept from it, "17,18,19"; empty until kept
};

// One reading of a session, a kept row.
struct StationReadingRow {
  qint64 number = 0;  // 1, 2, … in the order taken
  QDateTime takenAt;  // UTC, to the millisecond
  int point = 0;      // 0: 0 °C, 1: 100 °C, 2: the third point
  QString channel;
  int reading = 0;    // which reading of the thermometer at the point, 1 …
  QString role;       // "standard-before", "thermometer" or "standard-after"
  double value = 0;   // stored bit for bit
  QString reply;      // the instrument's reply as it came
  QString refused;    // the rule it was refused by; empty when it counts
  QString accepted;   // outside its window, accepted by the operator: the rule; empty otherwise
};

// The laboratory's instrument profiles, by name.
QList<InstrumentProfileRow> ReadInstrumentProfiles(const Database& database);
// Adds a profile, or replaces the text of the one of that name.
void SaveInstrumentProfile(Database& database, const QString& name, const QByteArray& text);
// A new session, "running", begun now on this station; returns its number.
qint64 AddStationSession(Database& database, const QString& plan, const QString& settings,
                         const QString& operatorName);
// Where a session stands: "running", "paused" (with the message why) or "finished". A session
// whose records were kept ("kept") is not changed any more (DatabaseError).
void SetStationSessionState(Database& database, qint64 id, const QString& state, const QString& message);
// Keeps one reading of a session. Refused: a session that does not exist or whose records were
// kept, a number that is not the next one (the readings are numbered 1, 2, … without gaps).
void AddStationReading(Database& database, qint64 sessionId, const StationReadingRow& reading);
std::optional<StationSessionRow> ReadStationSession(const Database& database, qint64 id);
// The sessions whose records were not kept yet (running, paused or finished), newest first: the
// ones a station may continue.
QList<StationSessionRow> ReadOpenStationSessions(const Database& database);
// A session's readings in the order taken.
QList<StationReadingRow> ReadStationReadings(const Database& database, qint64 sessionId);
// Keeps the records of a session in one transaction with its state ("kept") and the records'
// numbers, which it returns. Refused when the session's records were kept before, and as
// SaveRecords refuses.
QList<qint64> KeepStationRecords(Database& database, qint64 sessionId,
                                 const std::vector<PreparedRecord>& records);

}  // namespace db
