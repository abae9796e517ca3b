// The other equipment of a verification: baths, the ice point, bridges and meters.
#include "db/Equipment.h"

#include <QSqlError>
#include <QStringList>
#include <cmath>
#include <optional>
#include <vector>

#include "db/Tables.h"
#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

void CheckItem(const Session& s, const QString& doing, const EquipmentItem& item) {
  if (item.name.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("the name is empty"));
  if (item.serial.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("the serial number is empty"));
  const auto nonNegative = [&](const char* name, double value) {
    if (!(std::isfinite(value) && value >= 0))
      s.Fail(doing, QStringLiteral("the %1 is not a number of at least 0").arg(QLatin1String(name)));
  };
  if (item.bath.uniformity) nonNegative("uniformity", *item.bath.uniformity);
  if (item.bath.stability) nonNegative("stability", *item.bath.stability);
  if (!item.accuracy) return;
  const uncertainty::MeterAccuracy& a = *item.accuracy;
  if (a.kind == uncertainty::MeterAccuracy::Kind::Ohms) return nonNegative("accuracy in ohms", a.ohms);
  nonNegative("accuracy in ppm of reading", a.ofReading);
  nonNegative("accuracy in ppm of range", a.ofRange);
  if (a.ofRange > 0 && a.ranges.empty()) s.Fail(doing, QStringLiteral("the accuracy in ppm of range has no range"));
  for (double range : a.ranges)
    if (!(std::isfinite(range) && range > 0)) s.Fail(doing, QStringLiteral("a range is not a number of ohms above 0"));
}

// The item's accuracy, uniformity and stability as their columns hold them.
std::vector<NamedValue> UncertaintyValues(const EquipmentItem& item) {
  using Kind = uncertainty::MeterAccuracy::Kind;
  const std::optional<uncertainty::MeterAccuracy>& a = item.accuracy;
  const bool ppm = a && a->kind == Kind::PartsPerMillion;
  QStringList ranges;
  if (ppm)
    for (double range : a->ranges) ranges << NumberText(range).toString();
  return {{"accuracy_reading_ppm", NumberText(ppm ? std::optional<double>(a->ofReading) : std::nullopt)},
          {"accuracy_range_ppm", NumberText(ppm ? std::optional<double>(a->ofRange) : std::nullopt)},
          {"accuracy_ranges", TextOrEmpty(ranges.join(QLatin1Char(';')))},
          {"accuracy_ohms", NumberText(a && a->kind == Kind::Ohms ? std::optional<double>(a->ohms) : std::nullopt)},
          {"uniformity", NumberText(item.bath.uniformity)},
          {"stability", NumberText(item.bath.stability)}};
}

// The accuracy its columns hold: in ohms, in ppm (of reading and of range with the ranges), or none.
std::optional<uncertainty::MeterAccuracy> AccuracyFrom(const Columns& c) {
  uncertainty::MeterAccuracy a;
  if (const std::optional<double> ohms = NumberFromText(c["accuracy_ohms"])) {
    a.kind = uncertainty::MeterAccuracy::Kind::Ohms;
    a.ohms = *ohms;
    return a;
  }
  const std::optional<double> reading = NumberFromText(c["accuracy_reading_ppm"]);
  const std::optional<double> range = NumberFromText(c["accuracy_range_ppm"]);
  if (!reading && !range) return std::nullopt;
  a.ofReading = reading.value_or(0);
  a.ofRange = range.value_or(0);
  for (const QString& text : c["accuracy_ranges"].toString().split(QLatin1Char(';'), Qt::SkipEmptyParts))
    if (const std::optional<double> full = NumberFromText(text)) a.ranges.push_back(*full);
  return a;
}

// Inside the transaction: another item (not `except`) holding the serial.
void CheckSerialFree(const Session& s, const QString& doing, const QString& serial, qint64 except) {
  QSqlQuery taken = s.Run(QStringLiteral("SELECT id, retired FROM equipment WHERE serial = ? AND id <> ?"),
                          {serial, except}, doing);
  if (taken.next())
    s.Fail(doing, taken.value(1).toInt() != 0
                      ? QStringLiteral("the serial number is taken by a retired item")
                      : QStringLiteral("the serial number is already taken"));
}

}  // namespace

QList<EquipmentItem> ReadEquipment(const Database& database, bool includeRetired) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("read the equipment");
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM equipment e%2 ORDER BY e.id")
                          .arg(ColumnList(EquipmentTable(), QStringLiteral("e")),
                               includeRetired ? QString() : QStringLiteral(" WHERE e.retired = ?")),
                      includeRetired ? QList<QVariant>{} : QList<QVariant>{0}, doing);
  const Columns c(q);
  QList<EquipmentItem> list;
  while (q.next()) {
    EquipmentItem item;
    item.id = c["id"].toLongLong();
    item.kind = c["kind"].toString();
    item.name = c["name"].toString();
    item.model = c["model"].toString();
    item.serial = c["serial"].toString();
    item.certificateNumber = c["certificate_number"].toString();
    item.due = DateFrom(c["due"]);
    item.retired = c["retired"].toInt() != 0;
    item.accuracy = AccuracyFrom(c);
    item.bath = {NumberFromText(c["uniformity"]), NumberFromText(c["stability"])};
    list << item;
  }
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  return list;
}

qint64 AddEquipment(Database& database, const EquipmentItem& item) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("add the equipment %1").arg(Quoted(item.serial));
  CheckItem(s, doing, item);
  qint64 id = 0;
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    CheckSerialFree(s, doing, item.serial, 0);
    std::vector<NamedValue> values = {{"kind", TextOrEmpty(item.kind)},
                                      {"name", item.name},
                                      {"model", TextOrEmpty(item.model)},
                                      {"serial", item.serial},
                                      {"certificate_number", TextOrEmpty(item.certificateNumber)},
                                      {"due", DateOrNull(item.due)},
                                      {"retired", 0},
                                      {"created_at", UtcText(QDateTime::currentDateTimeUtc())}};
    for (NamedValue& value : UncertaintyValues(item)) values.push_back(std::move(value));
    id = InsertRow(s, EquipmentTable(), values, doing);
    KeepVersions(s, head, EquipmentTable(), {id}, doing);
    transaction.Commit();
  });
  return id;
}

void UpdateEquipment(Database& database, const EquipmentItem& item) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("change the equipment %1").arg(item.id);
  CheckItem(s, doing, item);
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    CheckSerialFree(s, doing, item.serial, item.id);
    QString assignments = QStringLiteral("kind = ?, name = ?, model = ?, serial = ?, certificate_number = ?, due = ?");
    QList<QVariant> bound = {TextOrEmpty(item.kind), item.name, TextOrEmpty(item.model), item.serial,
                             TextOrEmpty(item.certificateNumber), DateOrNull(item.due)};
    for (const NamedValue& value : UncertaintyValues(item)) {
      assignments += QStringLiteral(", %1 = ?").arg(QLatin1String(value.column));
      bound << value.value;
    }
    bound << item.id;
    QSqlQuery q = s.Run(QStringLiteral("UPDATE equipment SET %1 WHERE id = ?").arg(assignments), bound, doing);
    if (q.numRowsAffected() != 1) s.Fail(doing, QStringLiteral("there is no such item"));
    q.finish();
    KeepVersions(s, head, EquipmentTable(), {item.id}, doing);
    transaction.Commit();
  });
}

void RetireEquipment(Database& database, qint64 id) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("retire the equipment %1").arg(id);
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    QSqlQuery q = s.Run(QStringLiteral("UPDATE equipment SET retired = ? WHERE id = ?"), {1, id}, doing);
    if (q.numRowsAffected() != 1) s.Fail(doing, QStringLiteral("there is no such item"));
    q.finish();
    KeepVersions(s, head, EquipmentTable(), {id}, doing);
    transaction.Commit();
  });
}

void UseEquipment(record::Details& details, const EquipmentItem& item) {
  record::VerificationRecord::Equipment e;
  e.kind = item.kind;
  e.name = item.name;
  e.model = item.model;
  e.serial = item.serial;
  e.certificateNumber = item.certificateNumber;
  e.due = item.due;
  details.equipment << e;
  details.equipmentInputs.push_back({item.accuracy, item.bath});
}

}  // namespace db
