#include "ui/RecordOfRun.h"

#include <QDateTime>
#include <QSysInfo>

#include "ui/SheetBinding.h"
#include "calc/Tolerances.h"
#include "vestrel/Version.h"

using verification::Field;

namespace records_binding {

record::VerificationRecord RecordOfRun(const verification::Sheet& sheet, const verification::Engine& engine,
                                   const SaveDetails& details) {
  record::VerificationRecord record;
  record.savedAt = QDateTime::currentDateTimeUtc();
  record.station = QSysInfo::machineHostName();
  record.operatorName = details.operatorName;
  record.serial = details.serial;
  record.maker = details.maker;
  record.model = details.model;
  record.ambient = details.ambient;
  record.humidity = details.humidity;
  record.note = details.note;
  record.sensor = QString::fromStdString(sheet.text(Field::ComboBox1));
  record.accuracyClass = QString::fromStdString(sheet.text(Field::ComboBox2));

  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    record.fields[FieldObjectName(field)] = field == Field::CheckBox1
                                     ? QString::fromLatin1(sheet.checked(field) ? "1" : "0")
                                     : QString::fromStdString(sheet.text(field));
  }

  // The standard and certificate of the run: the one loaded last, with the measured Rtp in place of
  // the certificate's when the run used it.
  const int loaded = engine.loadedStandard();
  if (loaded >= 0) {
    const verification::StandardEntry& standard = engine.standards()[static_cast<std::size_t>(loaded)];
    record.standardSerial = QString::fromStdString(standard.serial);
    record.certificateId = standard.certificateId;
    record.certificateNumber = QString::fromStdString(standard.certificateNumber);
    record.certificateDue = QDate::fromString(QString::fromStdString(standard.dueDate), Qt::ISODate);
  }
  const calc::StandardCertificate& used = engine.currentCertificate();
  record.a8 = used.a8;
  record.b8 = used.b8;
  record.rtp = used.Rtp;
  record.w100 = used.W100;
  record.measuredRtpUsed = sheet.checked(Field::CheckBox1);

  bool allPass = true;
  for (Field verdict : verification::kVerdictFields) allPass = allPass && sheet.text(verdict) == calc::kPass;
  record.overallVerdict = QString::fromUtf8(allPass ? calc::kPass : calc::kFail);
  record.programVersion = QStringLiteral(VESTREL_VERSION);
  return record;
}

QStringList DifferingResults(const verification::Sheet& sheet, const record::VerificationRecord& record) {
  QStringList differences;
  for (Field field : verification::kResultFields) {
    const QString now = QString::fromStdString(sheet.text(field));
    const QString stored = record.fields.value(FieldObjectName(field));
    if (now != stored)
      differences << QStringLiteral("%1: %2 → %3").arg(FieldObjectName(field), stored, now);
  }
  return differences;
}

}  // namespace records_binding
