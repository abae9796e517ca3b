// The other equipment of a verification (the baths, the ice point, the bridge or meter), each with
// the calibration certificate it holds now. Items are retired, never deleted; a new certificate
// replaces the number and due date (each record keeps what it used).
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "db/Database.h"
#include "record/Build.h"
#include "uncertainty/Inputs.h"

namespace db {

// An item of the other equipment with the certificate it holds now.
struct EquipmentItem {
  qint64 id = 0;
  QString kind;  // record::kBath, kIcePoint, kBridge, kMeter (record/Words.h) or another word
  QString name;  // never empty
  QString model;
  QString serial;  // never empty, not taken by another item (retired ones included)
  QString certificateNumber;
  QDate due;  // may be null
  bool retired = false;
  // What an uncertainty budget takes from the item, none where not given: a meter's or bridge's
  // accuracy, and a bath's or the ice point's uniformity and stability (± °C).
  std::optional<uncertainty::MeterAccuracy> accuracy;
  uncertainty::Bath bath;
};

// The items in the order they were added; retired ones only when asked for.
QList<EquipmentItem> ReadEquipment(const Database& database, bool includeRetired = false);
// Adds an item (its id and retired flag are ignored); returns its id. An empty name or serial, a
// serial taken by another item (retired ones included), an accuracy, uniformity or stability that
// is negative or no finite number, an accuracy in ppm of range without a range, or a range not
// above 0 throws DatabaseError.
qint64 AddEquipment(Database& database, const EquipmentItem& item);
// Changes every value of an item but its id and retired flag (a new certificate, a corrected
// name), under the same rules as AddEquipment.
void UpdateEquipment(Database& database, const EquipmentItem& item);
// Retires an item: kept, no longer offered.
void RetireEquipment(Database& database, qint64 id);
// Adds an item to the equipment a record is kept with: the copy the record keeps (the certificate
// it holds now) and what the record's uncertainty budget takes from it.
void UseEquipment(record::Details& details, const EquipmentItem& item);

}  // namespace db
