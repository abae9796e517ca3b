// Every input of an uncertainty budget a laboratory gives, kept in a database, for the tests and
// benchmarks of records kept with a whole budget: the standards' certificates completed with their
// expanded uncertainty (a new certificate with the coefficients in force), a meter "M-1", the ice
// point "I-1" and a bath "B-1" with theirs, and the laboratory's keys.
#pragma once

#include <QDate>
#include <QStringList>
#include <optional>
#include <vector>

#include "db/Database.h"
#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "db/Standards.h"
#include "record/Words.h"

namespace dbtest {

// standards: the serials whose certificate in force gets a successor stating U = certificateU °C
// (k = 2); ranges: the full scale of each of the meter's ranges (± (10 ppm of reading + 2 ppm of
// range)).
inline void ConfigureBudgetInputs(db::Database& database, const QStringList& standards, double certificateU,
                                  const std::vector<double>& ranges) {
  for (const db::StandardThermometer& standard : db::ReadStandards(database)) {
    if (!standards.contains(standard.serial)) continue;
    db::Certificate certificate = *standard.inForce();
    certificate.number = QStringLiteral("U-%1").arg(standard.serial);
    certificate.calibrated = QDate(2025, 6, 1);
    certificate.due = QDate(2099, 5, 31);
    certificate.expandedUncertainty = certificateU;
    certificate.coverageFactor = 2;
    db::AddCertificate(database, standard.id, certificate);
  }
  const auto add = [&](const char* kind, const char* serial, std::optional<uncertainty::MeterAccuracy> accuracy,
                       uncertainty::Bath bath) {
    db::EquipmentItem item;
    item.kind = QString::fromLatin1(kind);
    item.name = QString::fromLatin1(serial);
    item.serial = QString::fromLatin1(serial);
    item.accuracy = accuracy;
    item.bath = bath;
    db::AddEquipment(database, item);
  };
  uncertainty::MeterAccuracy meter;
  meter.ofReading = 10;
  meter.ofRange = 2;
  meter.ranges = ranges;
  add(record::kMeter, "M-1", meter, {});
  add(record::kIcePoint, "I-1", std::nullopt, {0.001, 0.0005});
  add(record::kBath, "B-1", std::nullopt, {0.004, 0.002});
  using laboratory::Setting;
  db::SetLaboratorySettings(database,
                            {{Setting::StandardStability, QStringLiteral("0.003")},
                             {Setting::PooledDeviation0, QStringLiteral("0.0015")},
                             {Setting::PooledDeviation100, QStringLiteral("0.0025")},
                             {Setting::PooledDeviationT, QStringLiteral("0.002")},
                             {Setting::SelfHeating, QStringLiteral("0.002")},
                             {Setting::LeadMismatch, QStringLiteral("0.02")}},
                            QStringLiteral("test"));
}

}  // namespace dbtest
