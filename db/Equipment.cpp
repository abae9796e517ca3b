// The other equipment of a verification: baths, the ice point, bridges and meters.
#include "db/Equipment.h"

#include <QSqlError>

#include "db/Tables.h"
#include "db/internal/Connection.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

void CheckItem(const Session& s, const QString& doing, const EquipmentItem& item) {
  if (item.name.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("the name is empty"));
  if (item.serial.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("the serial number is empty"));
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
    CheckSerialFree(s, doing, item.serial, 0);
    id = InsertRow(s, EquipmentTable(),
                   {{"kind", TextOrEmpty(item.kind)},
                    {"name", item.name},
                    {"model", TextOrEmpty(item.model)},
                    {"serial", item.serial},
                    {"certificate_number", TextOrEmpty(item.certificateNumber)},
                    {"due", DateOrNull(item.due)},
                    {"retired", 0},
                    {"created_at", UtcText(QDateTime::currentDateTimeUtc())}},
                   doing);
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
    CheckSerialFree(s, doing, item.serial, item.id);
    QSqlQuery q = s.Run(QStringLiteral("UPDATE equipment SET kind = ?, name = ?, model = ?, serial = ?, "
                                       "certificate_number = ?, due = ? WHERE id = ?"),
                        {TextOrEmpty(item.kind), item.name, TextOrEmpty(item.model), item.serial,
                         TextOrEmpty(item.certificateNumber), DateOrNull(item.due), item.id},
                        doing);
    if (q.numRowsAffected() != 1) s.Fail(doing, QStringLiteral("there is no such item"));
    q.finish();
    transaction.Commit();
  });
}

void RetireEquipment(Database& database, qint64 id) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("retire the equipment %1").arg(id);
  s.Retrying([&] {
    Transaction transaction(s, doing);
    QSqlQuery q = s.Run(QStringLiteral("UPDATE equipment SET retired = ? WHERE id = ?"), {1, id}, doing);
    if (q.numRowsAffected() != 1) s.Fail(doing, QStringLiteral("there is no such item"));
    q.finish();
    transaction.Commit();
  });
}

}  // namespace db
