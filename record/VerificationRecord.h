// One kept verification: who verified which thermometer against which standard and certificate,
// every text of the run as the window showed it, and the overall verdict. Records are never changed
// or deleted; a wrong one is voided with a reason and stays.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <array>

#include "verification/Fields.h"

namespace record {

// The key a record keeps a field's text under: the control's name ("Edit12"), made once.
const QString& FieldKey(verification::Field field);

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
  // The text of one field ("" when the record holds none).
  QString text(verification::Field field) const { return fields.value(FieldKey(field)); }

  QString overallVerdict;  // "合格" only when every verdict is "合格", else "不合格"
  QString programVersion;

  // What a complete original record adds; each may be empty (a record kept without it).
  QString client;          // 送检单位
  QString clientAddress;
  QDate verificationDate;  // the day of the verification, separate from the saved time
  QString place;           // where it was verified
  QString verificationKind;  // "first" (首次) or "subsequent" (后续)
  QString elementType;       // "wire-wound" or "film"
  QString wiring;            // "four-wire" or "three-wire": the fill that produced the inputs
  QString appearance;        // 外观: "合格" or "不合格"
  QString appearanceRemark;
  QString insulation;         // 绝缘电阻 as measured, MΩ, as typed
  QString insulationLimit;    // the laboratory's limit it was judged against, MΩ
  QString insulationVerdict;  // "合格" or "不合格"
  QString checker;            // 核验员, a different person from the operator
  QString standardGrade;      // the standard's grade, e.g. "二等标准铂电阻温度计"
  bool standardExpired = false;  // its certificate had expired on the verification date
  // The other equipment used: baths, the ice point, the bridge or meter, with the certificate each
  // had that day.
  struct Equipment {
    QString kind;  // "bath", "ice-point", "bridge", "meter", or another word
    QString name, model, serial, certificateNumber;
    QDate due;
    bool inForce = true;  // its certificate was in force on the verification date
    bool operator==(const Equipment& o) const {
      return kind == o.kind && name == o.name && model == o.model && serial == o.serial &&
             certificateNumber == o.certificateNumber && due == o.due && inForce == o.inForce;
    }
  };
  QList<Equipment> equipment;
  // Plausibility warnings the operator went on past when keeping the record, one per line.
  QString warnings;
  // The readings as a station took them (JSON: time, point, channel, value, raw reply); empty for a
  // record of typed readings.
  QString rawReadings;
  // The station's readings outside their window that the operator accepted, one a line with the
  // rule each was accepted past; empty when there were none.
  QString acceptedOutliers;
  // The uncertainty budget computed once when the record was kept, from the inputs in force then:
  // its kept text (uncertainty/Kept.h), empty for a record kept before budgets ("not evaluated");
  // and the expanded uncertainty U (k = 2) it states at 0 °C, 100 °C and t (°C) and for α (1/°C),
  // each as stated, empty where the budget states none (an input missing).
  QString uncertainty;
  std::array<QString, 3> pointUncertainty;
  QString alphaUncertainty;

  bool voided = false;
  QString voidReason;
  QString voidedBy;
  QDateTime voidedAt;  // UTC
};

}  // namespace record
