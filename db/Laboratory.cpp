// The laboratory's settings, roster of signatories and measurement standard sets: rows added,
// never changed; the newest row of a key, name or standard is in force.
#include "db/Laboratory.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSysInfo>
#include <functional>
#include <iterator>

#include "db/Tables.h"
#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

using laboratory::Setting;

// Moving a station's settings in: one station at a time on a shared server.
constexpr qint64 kLaboratoryLockKey = 0x5645535452454D;

// On PostgreSQL, a user that may not add rows to the table is refused before anything is written,
// with what to do; SQLite has no roles.
void CheckMayChange(const Session& s, const Table& table, const QString& doing) {
  if (s.backend != Backend::PostgreSQL) return;
  QSqlQuery q = s.Run(QStringLiteral("SELECT has_table_privilege(?, 'INSERT')"), {QString::fromLatin1(table.name)}, doing);
  if (q.next() && q.value(0).toBool()) return;
  s.Fail(doing, QStringLiteral("only the database's owner role changes the laboratory's settings, roster of "
                               "signatories and standard sets, and the user %1 is not it")
                    .arg(s.connection.userName().isEmpty() ? QStringLiteral("of this connection")
                                                           : Quoted(s.connection.userName())));
}

// One change of the laboratory's rows, in one transaction, by a user who may add rows to table; the
// change checks what it keeps first (a failure rolls everything back).
void Changing(Database& database, const Table& table, const QString& doing,
              const std::function<void(const Session&)>& change) {
  const Action action(database);
  const Session& s = action.session();
  s.Retrying([&] {
    Transaction transaction(s, doing);
    CheckMayChange(s, table, doing);
    ChainHead head = LockChain(s, doing);
    change(s);
    VersionNewRows(s, head, table, doing);
    transaction.Commit();
  });
}

QString Now() { return UtcText(QDateTime::currentDateTimeUtc()); }

void KeepSetting(const Session& s, const QString& key, const QString& value, const QString& by, const QString& doing) {
  InsertRow(s, LaboratorySettingsTable(),
            {{"key", key},
             {"value", TextOrEmpty(value)},
             {"set_at", Now()},
             {"set_by", TextOrEmpty(by)},
             {"station", TextOrEmpty(QSysInfo::machineHostName())}},
            doing);
}

laboratory::Values ReadValues(const Session& s, const QString& doing) {
  QSqlQuery q = s.Run(QStringLiteral("SELECT key, value FROM laboratory_settings ORDER BY id"), {}, doing);
  laboratory::Values values;
  while (q.next()) values.set(q.value(0).toString(), q.value(1).toString());
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  return values;
}

void CheckValidity(const Session& s, const QString& doing, const QDate& from, const QDate& until) {
  if (from.isValid() && until.isValid() && until < from)
    s.Fail(doing, QStringLiteral("the validity ends (%1) before it begins (%2)")
                      .arg(until.toString(Qt::ISODate), from.toString(Qt::ISODate)));
}

// Each name's newest row, in the order the names were first entered.
template <typename Entry, typename Read>
QList<Entry> Newest(QSqlQuery& q, const Read& read) {
  QList<Entry> list;
  QHash<QString, qsizetype> place;
  const Columns c(q);
  while (q.next()) {
    Entry entry = read(c);
    const auto found = place.constFind(entry.name);
    if (found == place.constEnd()) {
      place.insert(entry.name, list.size());
      list << entry;
    } else {
      list[*found] = entry;
    }
  }
  return list;
}

QList<laboratory::Signatory> RosterOf(const Session& s, const QString& doing) {
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM signatories g ORDER BY g.id").arg(ColumnList(SignatoriesTable(), QStringLiteral("g"))),
                      {}, doing);
  QList<laboratory::Signatory> list = Newest<laboratory::Signatory>(q, [](const Columns& c) {
    laboratory::Signatory entry;
    entry.id = c["id"].toLongLong();
    entry.name = c["name"].toString();
    entry.verifier = c["verifier"].toInt() != 0;
    entry.checker = c["checker"].toInt() != 0;
    entry.approver = c["approver"].toInt() != 0;
    entry.verifierCertificate = c["verifier_certificate"].toString();
    entry.validFrom = DateFrom(c["valid_from"]);
    entry.validUntil = DateFrom(c["valid_until"]);
    entry.retired = c["retired"].toInt() != 0;
    return entry;
  });
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  return list;
}

QList<StandardSet> SetsOf(const Session& s, const QString& doing) {
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM standard_sets t ORDER BY t.id").arg(ColumnList(StandardSetsTable(), QStringLiteral("t"))),
                      {}, doing);
  QList<StandardSet> list = Newest<StandardSet>(q, [](const Columns& c) {
    StandardSet set;
    set.id = c["id"].toLongLong();
    set.name = c["name"].toString();
    set.certificateNumber = c["certificate_number"].toString();
    set.validFrom = DateFrom(c["valid_from"]);
    set.validUntil = DateFrom(c["valid_until"]);
    set.measuringRange = c["measuring_range"].toString();
    set.uncertainty = c["uncertainty"].toString();
    set.retired = c["retired"].toInt() != 0;
    return set;
  });
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  // Each standard's newest assignment, in the order the standards were added.
  QSqlQuery m = s.Run(QStringLiteral("SELECT st.serial, m.set_name FROM standard_set_members m "
                                     "JOIN standards st ON st.id = m.standard_id ORDER BY m.id"),
                      {}, doing);
  QHash<QString, QString> member;
  QStringList order;
  while (m.next()) {
    const QString serial = m.value(0).toString();
    if (!member.contains(serial)) order << serial;
    member.insert(serial, m.value(1).toString());
  }
  if (m.lastError().isValid()) s.Fail(doing, m.lastError());
  for (StandardSet& set : list)
    for (const QString& serial : order)
      if (member.value(serial) == set.name) set.standards << serial;
  return list;
}

std::optional<StandardSet> InForce(const QList<StandardSet>& sets, const QString& name) {
  for (const StandardSet& set : sets)
    if (set.name == name && !set.retired) return set;
  return std::nullopt;
}

}  // namespace

laboratory::Values ReadLaboratorySettings(const Database& database) {
  const Action action(database);
  return ReadValues(action.session(), QStringLiteral("read the laboratory's settings"));
}

bool HoldsLaboratorySettings(const Database& database) {
  return !ReadLaboratorySettings(database).isEmpty();
}

void SetLaboratorySetting(Database& database, Setting setting, const QString& value, const QString& by) {
  SetLaboratorySettings(database, {{setting, value}}, by);
}

void SetLaboratorySettings(Database& database, const QList<std::pair<Setting, QString>>& values, const QString& by) {
  QList<std::pair<QString, QString>> kept;
  QStringList names;
  for (const auto& [setting, value] : values) {
    kept.append({QString::fromUtf8(laboratory::KeyOf(setting).name), laboratory::Checked(setting, value)});
    names << kept.back().first;
  }
  const QString doing = QStringLiteral("set the laboratory's setting %1").arg(names.join(QStringLiteral(", ")));
  if (kept.isEmpty()) return;
  Changing(database, LaboratorySettingsTable(), doing, [&](const Session& s) {
    for (const auto& [setting, value] : values)
      if (laboratory::KeyOf(setting).station)
        s.Fail(doing, QStringLiteral("%1 is kept by each station for itself").arg(QString::fromUtf8(laboratory::KeyOf(setting).name)));
    for (const auto& [key, value] : kept) KeepSetting(s, key, value, by, doing);
  });
}

QStringList MoveStationSettings(Database& database, const laboratory::Source& station, const QString& by) {
  const laboratory::Reader reader(station);
  QList<std::pair<QString, QString>> given;
  for (std::size_t i = 0; i < std::size(laboratory::kKeys); ++i) {
    const auto setting = static_cast<Setting>(i);
    if (laboratory::KeyOf(setting).station) continue;
    try {
      if (const std::optional<QString> text = reader.given(setting))
        given.append({QString::fromUtf8(laboratory::KeyOf(setting).name), *text});
    } catch (const laboratory::SettingError&) {
      // A value outside its bounds stays behind: the laboratory's default is in force until the
      // laboratory sets it.
    }
  }
  if (given.isEmpty()) return {};
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("move the station's settings into the database");
  if (s.backend == Backend::PostgreSQL) {
    QSqlQuery q = s.Run(QStringLiteral("SELECT has_table_privilege(?, 'INSERT')"),
                        {QString::fromLatin1(LaboratorySettingsTable().name)}, doing);
    if (!q.next() || !q.value(0).toBool()) return {};
  }
  QStringList moved;
  s.Retrying([&] {
    moved.clear();
    Transaction transaction(s, doing);
    if (s.backend == Backend::PostgreSQL)
      s.Run(QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {kLaboratoryLockKey}, doing);
    ChainHead head = LockChain(s, doing);
    QSqlQuery any = s.Run(QStringLiteral("SELECT 1 FROM laboratory_settings LIMIT 1"), {}, doing);
    if (any.next()) return;
    any.finish();
    for (const auto& [key, value] : given) {
      KeepSetting(s, key, value, by, doing);
      moved << key;
    }
    VersionNewRows(s, head, LaboratorySettingsTable(), doing);
    transaction.Commit();
  });
  return moved;
}

QList<laboratory::Signatory> ReadRoster(const Database& database, bool includeRetired) {
  const Action action(database);
  QList<laboratory::Signatory> list = RosterOf(action.session(), QStringLiteral("read the roster of signatories"));
  if (!includeRetired) list.removeIf([](const laboratory::Signatory& e) { return e.retired; });
  return list;
}

namespace {

void KeepSignatory(const Session& s, const laboratory::Signatory& e, bool retired, const QString& by, const QString& doing) {
  InsertRow(s, SignatoriesTable(),
            {{"name", e.name},
             {"verifier", e.verifier ? 1 : 0},
             {"checker", e.checker ? 1 : 0},
             {"approver", e.approver ? 1 : 0},
             {"verifier_certificate", TextOrEmpty(e.verifierCertificate.trimmed())},
             {"valid_from", DateOrNull(e.validFrom)},
             {"valid_until", DateOrNull(e.validUntil)},
             {"retired", retired ? 1 : 0},
             {"entered_at", Now()},
             {"entered_by", TextOrEmpty(by)}},
            doing);
}

void KeepSet(const Session& s, const StandardSet& set, bool retired, const QString& by, const QString& doing) {
  InsertRow(s, StandardSetsTable(),
            {{"name", set.name},
             {"certificate_number", TextOrEmpty(set.certificateNumber.trimmed())},
             {"valid_from", DateOrNull(set.validFrom)},
             {"valid_until", DateOrNull(set.validUntil)},
             {"measuring_range", TextOrEmpty(set.measuringRange.trimmed())},
             {"uncertainty", TextOrEmpty(set.uncertainty.trimmed())},
             {"retired", retired ? 1 : 0},
             {"entered_at", Now()},
             {"entered_by", TextOrEmpty(by)}},
            doing);
}

}  // namespace

void EnterSignatory(Database& database, const laboratory::Signatory& given, const QString& by) {
  laboratory::Signatory entry = given;
  entry.name = entry.name.trimmed();
  const QString doing = QStringLiteral("enter %1 in the roster of signatories").arg(Quoted(entry.name));
  Changing(database, SignatoriesTable(), doing, [&](const Session& s) {
    if (entry.name.isEmpty()) s.Fail(doing, QStringLiteral("the name is empty"));
    if (!entry.verifier && !entry.checker && !entry.approver)
      s.Fail(doing, QStringLiteral("no role is given (检定员, 核验员 or 批准人)"));
    CheckValidity(s, doing, entry.validFrom, entry.validUntil);
    KeepSignatory(s, entry, false, by, doing);
  });
}

void RetireSignatory(Database& database, const QString& name, const QString& by) {
  const QString doing = QStringLiteral("retire %1 from the roster of signatories").arg(Quoted(name.trimmed()));
  Changing(database, SignatoriesTable(), doing, [&](const Session& s) {
    const QList<laboratory::Signatory> roster = RosterOf(s, doing);
    const laboratory::Signatory* entry = nullptr;
    for (const laboratory::Signatory& e : roster)
      if (e.name == name.trimmed() && !e.retired) entry = &e;
    if (!entry) s.Fail(doing, QStringLiteral("the name is not on the roster"));
    KeepSignatory(s, *entry, true, by, doing);
  });
}

QList<StandardSet> ReadStandardSets(const Database& database, bool includeRetired) {
  const Action action(database);
  QList<StandardSet> list = SetsOf(action.session(), QStringLiteral("read the measurement standard sets"));
  if (!includeRetired) list.removeIf([](const StandardSet& set) { return set.retired; });
  return list;
}

void EnterStandardSet(Database& database, const StandardSet& given, const QString& by) {
  StandardSet set = given;
  set.name = set.name.trimmed();
  const QString doing = QStringLiteral("enter the measurement standard set %1").arg(Quoted(set.name));
  Changing(database, StandardSetsTable(), doing, [&](const Session& s) {
    if (set.name.isEmpty()) s.Fail(doing, QStringLiteral("the name is empty"));
    CheckValidity(s, doing, set.validFrom, set.validUntil);
    KeepSet(s, set, false, by, doing);
  });
}

void RetireStandardSet(Database& database, const QString& name, const QString& by) {
  const QString doing = QStringLiteral("retire the measurement standard set %1").arg(Quoted(name.trimmed()));
  Changing(database, StandardSetsTable(), doing, [&](const Session& s) {
    const std::optional<StandardSet> set = InForce(SetsOf(s, doing), name.trimmed());
    if (!set) s.Fail(doing, QStringLiteral("there is no such set in force"));
    KeepSet(s, *set, true, by, doing);
  });
}

void AssignStandardToSet(Database& database, const QString& standardSerial, const QString& setName, const QString& by) {
  const QString doing = setName.trimmed().isEmpty()
                            ? QStringLiteral("take the standard %1 out of its set").arg(Quoted(standardSerial))
                            : QStringLiteral("put the standard %1 into the set %2").arg(Quoted(standardSerial), Quoted(setName.trimmed()));
  Changing(database, StandardSetMembersTable(), doing, [&](const Session& s) {
    QSqlQuery q = s.Run(QStringLiteral("SELECT id FROM standards WHERE serial = ?"), {standardSerial.trimmed()}, doing);
    if (!q.next()) s.Fail(doing, QStringLiteral("there is no such standard"));
    const qint64 standardId = q.value(0).toLongLong();
    q.finish();
    if (!setName.trimmed().isEmpty() && !InForce(SetsOf(s, doing), setName.trimmed()))
      s.Fail(doing, QStringLiteral("there is no such set in force"));
    InsertRow(s, StandardSetMembersTable(),
              {{"standard_id", standardId},
               {"set_name", TextOrEmpty(setName.trimmed())},
               {"entered_at", Now()},
               {"entered_by", TextOrEmpty(by)}},
              doing);
  });
}

std::optional<StandardSet> StandardSetOf(const Database& database, const QString& standardSerial) {
  for (const StandardSet& set : ReadStandardSets(database))
    if (set.standards.contains(standardSerial)) return set;
  return std::nullopt;
}

}  // namespace db
