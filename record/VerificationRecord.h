// One kept verification: who verified which thermometer against which standard and certificate,
// every text of the run as the window showed it, and the overall verdict. Records are never changed
// or deleted; a wrong one is voided with a reason and stays.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QMap>
#include <QString>

namespace record {

struct VerificationRecord {
  qint64 id = 0;
  QDateTime savedAt;  // UTC
  QString station;    // the host name of the verification station
  QString operatorName;

  // The thermometer under test.
  QString serial;
  QString maker;
  QString model;
  QString sensor;         // ComboBox1, e.g. "Pt100"
  QString accuracyClass;  // ComboBox2, "AA", "A", "B" or "C"

  // Conditions and remarks, as typed (optional).
  QString ambient;   // °C
  QString humidity;  // %RH
  QString note;

  // The standard and the certificate actually used in the run.
  QString standardSerial;
  qint64 certificateId = 0;  // 0: a built-in certificate, not a row of the database
  QString certificateNumber;
  QDate certificateDue;
  double a8 = 0, b8 = 0, rtp = 0, w100 = 0;  // rtp: the measured one when it was used
  bool measuredRtpUsed = false;

  // Every field text of the run by control name: the inputs (Edit1 … Edit6, Edit35, Edit108,
  // Edit109, ComboBox1 … ComboBox3, CheckBox1 as "1"/"0"), the reading grids (Edit36 … Edit107) and
  // every result (Edit7 … Edit34), exactly as the window showed them.
  QMap<QString, QString> fields;

  QString overallVerdict;  // "合格" only when every verdict is "合格", else "不合格"
  QString programVersion;

  bool voided = false;
  QString voidReason;
  QString voidedBy;
  QDateTime voidedAt;  // UTC
};

}  // namespace record
