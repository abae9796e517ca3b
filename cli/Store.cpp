#include "cli/Store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSysInfo>
#include <utility>

#include "verification/Fields.h"
#include "calc/Tolerances.h"

namespace cli {
namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::vector<verification::StandardEntry> DatabaseStandards(const db::Database& database) {
  std::vector<verification::StandardEntry> list;
  for (const db::StandardThermometer& standard : database.standards()) {
    const db::Certificate* certificate = standard.inForce();
    if (certificate == nullptr) continue;
    const calc::StandardCertificate values{certificate->a8, certificate->b8, certificate->rtp, certificate->w100};
    verification::StandardEntry entry = verification::MakeStandardEntry(standard.serial.toStdString(), values, ".");
    entry.certificateId = certificate->id;
    entry.certificateNumber = certificate->number.toStdString();
    if (certificate->due.isValid()) entry.dueDate = certificate->due.toString(Qt::ISODate).toStdString();
    list.push_back(std::move(entry));
  }
  return list;
}

record::VerificationRecord MakeRecord(const InputRow& row, const RowResult& result,
                                  const verification::StandardEntry& standard, const QString& operatorName) {
  using verification::Field;
  record::VerificationRecord record;
  record.savedAt = QDateTime::currentDateTimeUtc();
  record.station = QSysInfo::machineHostName();
  record.operatorName = operatorName;
  record.serial = Text(row.cells[kSerial]);
  record.sensor = Text(row.cells[kSensor]);
  record.accuracyClass = Text(row.cells[kClass]);

  record.standardSerial = Text(standard.serial);
  record.certificateId = standard.certificateId;
  record.certificateNumber = Text(standard.certificateNumber);
  record.certificateDue = QDate::fromString(Text(standard.dueDate), Qt::ISODate);
  record.a8 = result.certificate.a8;
  record.b8 = result.certificate.b8;
  record.rtp = result.certificate.Rtp;
  record.w100 = result.certificate.W100;

  // Every field of the sheet but the standard's captions, which the certificate values say.
  if (result.sheet) {
    const verification::TextSheet& sheet = *result.sheet;
    record.measuredRtpUsed = sheet.checked(Field::CheckBox1);
    for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
      const auto field = static_cast<Field>(i);
      if (field == Field::Label27 || field == Field::Label28 || field == Field::Label29 || field == Field::Label30)
        continue;
      const QString name = Text(std::string(verification::FieldName(field)));
      record.fields.insert(name, field == Field::CheckBox1 ? QString(sheet.checked(field) ? "1" : "0")
                                                           : Text(sheet.textRef(field)));
    }
  }
  record.overallVerdict = QString::fromUtf8(result.failed ? calc::kFail : calc::kPass);
  record.programVersion = QCoreApplication::applicationVersion();
  return record;
}

RecordSaver::RecordSaver(db::Database& database, std::vector<verification::StandardEntry> standards,
                         QString operatorName)
    : database_(database), standards_(std::move(standards)), operatorName_(std::move(operatorName)) {
  waiting_.reserve(kRowsPerTransaction);
}

void RecordSaver::add(const InputRow& row, const RowResult& result) {
  if (!result.error.empty() || result.standardIndex < 0) return;
  waiting_.push_back(MakeRecord(row, result, standards_[static_cast<std::size_t>(result.standardIndex)], operatorName_));
  if (waiting_.size() >= kRowsPerTransaction) store();
}

void RecordSaver::finish() {
  if (!waiting_.isEmpty()) store();
}

void RecordSaver::store() {
  database_.saveRecords(waiting_);
  saved_ += static_cast<std::size_t>(waiting_.size());
  waiting_.clear();
}

}  // namespace cli
