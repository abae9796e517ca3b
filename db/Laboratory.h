// The laboratory's own rows, shared by every station of the database: its settings (the keys of
// laboratory/Settings.h), the roster of signatories (laboratory/Roster.h) and its measurement
// standard sets (计量标准) with the standards that belong to each. Every change is a new row, never
// an UPDATE or DELETE: the value in force is the newest row of its key, name or standard, and the
// rows before it are the history. On PostgreSQL only the owner role may add them (a station's role
// reads them): a station that tries is told so.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

#include "db/Database.h"
#include "laboratory/Roster.h"
#include "laboratory/Settings.h"

namespace db {

// The values in force of the laboratory's keys that were ever set (a value set to "" is in force
// as "not given": the key takes its default).
laboratory::Values ReadLaboratorySettings(const Database& database);
// Whether any laboratory setting was ever kept.
bool HoldsLaboratorySettings(const Database& database);

// Keeps a value of a laboratory key as the one in force: the text without the spaces around it,
// a number checked against its type and bounds first (laboratory::SettingError naming key, value
// and bound; nothing is written). A key a station keeps for itself is refused (DatabaseError), as
// is a user that may not change the laboratory's rows. by: who set it (the operator or the
// database user).
void SetLaboratorySetting(Database& database, laboratory::Setting setting, const QString& value,
                          const QString& by);
// Several values at once, all kept or none: each checked first (the first that is out of bounds
// throws laboratory::SettingError and nothing is written), then kept in one transaction.
void SetLaboratorySettings(Database& database, const QList<std::pair<laboratory::Setting, QString>>& values,
                           const QString& by);

// Moves a station's settings into the database once: when the database holds no laboratory
// setting yet, every laboratory key the station's source gives (and that its type and bounds
// allow) is kept, in one transaction. Returns the keys moved; none when the database held settings
// already, when the source gives none, or when the user may not change the laboratory's rows.
QStringList MoveStationSettings(Database& database, const laboratory::Source& station, const QString& by);

// The roster in force: each name's newest row, in the order the names were first entered;
// retired entries only when asked for.
QList<laboratory::Signatory> ReadRoster(const Database& database, bool includeRetired = false);
// Adds an entry, or a name's new entry that replaces the one in force (its id and retired flag
// ignored). An empty name, no role, a validity that ends before it begins: DatabaseError.
void EnterSignatory(Database& database, const laboratory::Signatory& entry, const QString& by);
// Retires a name from the roster (a new row of it, retired). A name not in force: DatabaseError.
void RetireSignatory(Database& database, const QString& name, const QString& by);

// A measurement standard set (计量标准) as its 考核证书 states it.
struct StandardSet {
  qint64 id = 0;          // the row in force
  QString name;           // never empty; the key of the set
  QString certificateNumber;  // 考核证书号
  QDate validFrom;        // the certificate's validity; may be null
  QDate validUntil;
  QString measuringRange;  // as the certificate writes it: "(0～420) ℃"
  QString uncertainty;     // the uncertainty or the grade as the certificate states it
  bool retired = false;
  QStringList standards;   // the serials of the standard thermometers that belong to it
};

// The sets in force, in the order their names were first entered, each with its standards;
// retired ones only when asked for.
QList<StandardSet> ReadStandardSets(const Database& database, bool includeRetired = false);
// Adds a set or a set's new entry (its id, retired flag and standards ignored). An empty name or a
// validity that ends before it begins: DatabaseError.
void EnterStandardSet(Database& database, const StandardSet& set, const QString& by);
// Retires a set (a new row of it, retired); its standards belong to no set from then on.
void RetireStandardSet(Database& database, const QString& name, const QString& by);
// Puts a standard thermometer (by serial) into a set in force, or into none with an empty name.
void AssignStandardToSet(Database& database, const QString& standardSerial, const QString& setName,
                         const QString& by);
// The set in force a standard belongs to, none when it belongs to none.
std::optional<StandardSet> StandardSetOf(const Database& database, const QString& standardSerial);

}  // namespace db
