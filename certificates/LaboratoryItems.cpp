#include "certificates/LaboratoryItems.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "db/Standards.h"
#include "laboratory/Settings.h"

namespace certificates {
namespace {

using laboratory::Setting;

// A stated value as the window writes numbers: fixed notation for everything a certificate states.
QString Number(double x) { return QLocale::c().toString(x, 'f', QLocale::FloatingPointShortest); }

QString DayText(const QDate& day) { return day.isValid() ? day.toString(Qt::ISODate) : QString(); }

// An equipment item's stated accuracy in the words of its certificate; empty when it states none.
QString AccuracyText(const db::EquipmentItem& item) {
  QStringList parts;
  if (item.accuracy) {
    const uncertainty::MeterAccuracy& a = *item.accuracy;
    if (a.kind == uncertainty::MeterAccuracy::Kind::Ohms)
      parts << QStringLiteral("MPE ±%1 Ω").arg(Number(a.ohms));
    else
      parts << QStringLiteral("MPE ±(%1×10⁻⁶ 读数 + %2×10⁻⁶ 量程)").arg(Number(a.ofReading), Number(a.ofRange));
  }
  if (item.bath.uniformity) parts << QStringLiteral("均匀度 %1 ℃").arg(Number(*item.bath.uniformity));
  if (item.bath.stability) parts << QStringLiteral("波动度 %1 ℃").arg(Number(*item.bath.stability));
  return parts.join(QStringLiteral("，"));
}

}  // namespace

bool LaboratoryItems::operator==(const LaboratoryItems& o) const { return ItemsJson(*this) == ItemsJson(o); }

QString ItemsJson(const LaboratoryItems& items) {
  QJsonObject o{{"name", items.name},
                {"address", items.address},
                {"post_code", items.postCode},
                {"telephone", items.telephone},
                {"email", items.email},
                {"authorisation", items.authorisation},
                {"standard_uncertainty", items.standardUncertainty}};
  if (items.standardSet) {
    const LaboratoryItems::StandardSet& set = *items.standardSet;
    o.insert("standard_set", QJsonObject{{"name", set.name},
                                         {"certificate", set.certificateNumber},
                                         {"valid_from", DayText(set.validFrom)},
                                         {"valid_until", DayText(set.validUntil)},
                                         {"range", set.measuringRange},
                                         {"uncertainty", set.uncertainty}});
  }
  QJsonObject accuracy;
  for (auto i = items.equipmentAccuracy.cbegin(); i != items.equipmentAccuracy.cend(); ++i)
    accuracy.insert(i.key(), i.value());
  o.insert("equipment_accuracy", accuracy);
  return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<LaboratoryItems> ItemsFromJson(const QString& json) {
  if (json.trimmed().isEmpty()) return std::nullopt;
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
  if (!document.isObject()) return std::nullopt;
  const QJsonObject o = document.object();
  LaboratoryItems items;
  items.name = o.value("name").toString();
  items.address = o.value("address").toString();
  items.postCode = o.value("post_code").toString();
  items.telephone = o.value("telephone").toString();
  items.email = o.value("email").toString();
  items.authorisation = o.value("authorisation").toString();
  items.standardUncertainty = o.value("standard_uncertainty").toString();
  if (o.value("standard_set").isObject()) {
    const QJsonObject s = o.value("standard_set").toObject();
    items.standardSet = LaboratoryItems::StandardSet{
        s.value("name").toString(),
        s.value("certificate").toString(),
        QDate::fromString(s.value("valid_from").toString(), Qt::ISODate),
        QDate::fromString(s.value("valid_until").toString(), Qt::ISODate),
        s.value("range").toString(),
        s.value("uncertainty").toString()};
  }
  const QJsonObject accuracy = o.value("equipment_accuracy").toObject();
  for (auto i = accuracy.begin(); i != accuracy.end(); ++i) items.equipmentAccuracy.insert(i.key(), i.value().toString());
  return items;
}

LaboratoryItems CurrentItems(const db::Database& database, const record::VerificationRecord& record) {
  const laboratory::Values values = db::ReadLaboratorySettings(database);
  const laboratory::Reader reader(values);
  LaboratoryItems items;
  items.name = reader.text(Setting::LaboratoryName);
  items.address = reader.text(Setting::Address);
  items.postCode = reader.text(Setting::PostCode);
  items.telephone = reader.text(Setting::Telephone);
  items.email = reader.text(Setting::Email);
  items.authorisation = reader.text(Setting::Authorisation);
  if (const std::optional<db::StandardSet> set = db::StandardSetOf(database, record.standardSerial))
    items.standardSet = LaboratoryItems::StandardSet{set->name,           set->certificateNumber,
                                                     set->validFrom,      set->validUntil,
                                                     set->measuringRange, set->uncertainty};
  if (record.certificateId != 0)
    for (const db::StandardThermometer& standard : db::ReadStandards(database, true))
      for (const db::Certificate& certificate : standard.certificates)
        if (certificate.id == record.certificateId && certificate.expandedUncertainty &&
            certificate.coverageFactor)
          items.standardUncertainty = QStringLiteral("U = %1 ℃（k = %2）")
                                          .arg(Number(*certificate.expandedUncertainty),
                                               Number(*certificate.coverageFactor));
  if (!record.equipment.isEmpty())
    for (const db::EquipmentItem& item : db::ReadEquipment(database, true))
      for (const record::VerificationRecord::Equipment& used : record.equipment)
        if (used.serial == item.serial)
          if (const QString accuracy = AccuracyText(item); !accuracy.isEmpty())
            items.equipmentAccuracy.insert(item.serial, accuracy);
  return items;
}

LaboratoryItems ItemsOf(const db::Database& database, const db::Document& document,
                        const record::VerificationRecord& record) {
  if (std::optional<LaboratoryItems> kept = ItemsFromJson(document.laboratoryItems)) return *kept;
  return CurrentItems(database, record);
}

}  // namespace certificates
