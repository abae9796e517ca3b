// The standard thermometers with their calibration certificates. A standard is retired, never
// deleted; a certificate that a kept record used is never changed (a new certificate is added).
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

#include "db/Database.h"

namespace db {

// A calibration certificate of a standard thermometer.
struct Certificate {
  qint64 id = 0;
  qint64 standardId = 0;
  double a8 = 0, b8 = 0, rtp = 0, w100 = 0;  // stored bit for bit
  QString number;                            // certificate number, may be empty
  QDate calibrated;                          // may be null (the two seeded certificates)
  QDate due;                                 // may be null
  QString note;
  // The expanded uncertainty the certificate states (°C) with its coverage factor, both or neither;
  // the uncertainty budget of a record takes them. Stored bit for bit.
  std::optional<double> expandedUncertainty;
  std::optional<double> coverageFactor;
  bool usedByRecord = false;  // some saved record used it: it can no longer be edited
};

// A standard thermometer with its certificates, oldest first; the last is the one in force.
//
// The newest certificate is in force. Newest means the latest calibration date; a certificate
// without a calibration date counts as older than every dated one; certificates with the same
// date (or all undated ones) are ordered as they were added, the one added last being the newest.
// So the two seeded certificates, which carry no date, give way to the first dated one added.
struct StandardThermometer {
  qint64 id = 0;
  QString serial;
  QString grade;  // e.g. "二等标准铂电阻温度计"; empty when none was given
  bool retired = false;
  QList<Certificate> certificates;
  const Certificate* inForce() const { return certificates.isEmpty() ? nullptr : &certificates.back(); }
};

// The standards in the order they were added (the two seeded ones first); retired ones only when
// asked for.
QList<StandardThermometer> ReadStandards(const Database& database, bool includeRetired = false);
// Adds a standard with its first certificate and its grade; returns the standard's id. A serial
// that is empty or taken (also by a retired standard) throws DatabaseError.
qint64 AddStandard(Database& database, const QString& serial, const Certificate& first,
                   const QString& grade = QString());
// Sets the grade of a standard (retired ones too).
void SetStandardGrade(Database& database, qint64 standardId, const QString& grade);
// Adds a certificate to a standard; it becomes the one in force unless another certificate of the
// standard carries a later calibration date, or it is undated and a dated one exists (see
// StandardThermometer). Returns its id. A value that is not a finite number, an expanded
// uncertainty without its coverage factor (or the other way round), or one of them not above 0
// throws DatabaseError (here, in AddStandard and in UpdateCertificate); the dialog checks the
// values' ranges.
qint64 AddCertificate(Database& database, qint64 standardId, const Certificate& certificate);
// Changes a certificate that no saved record uses yet (throws DatabaseError otherwise).
void UpdateCertificate(Database& database, const Certificate& certificate);
// Retires a standard: kept, no longer listed.
void RetireStandard(Database& database, qint64 standardId);

}  // namespace db
