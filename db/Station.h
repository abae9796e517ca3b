// What the database keeps of the verification station: the laboratory's instrument profiles, and
// each session with its readings. The database keeps texts and numbers; the station room writes
// and reads the plan, the settings and the profiles' text forms.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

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

}  // namespace db
