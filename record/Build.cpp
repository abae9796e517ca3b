#include "record/Build.h"

#include <QDateTime>
#include <QSysInfo>
#include <array>

#include "calc/Tolerances.h"
#include "verification/Fields.h"
#include "vestrel/Version.h"

namespace record {
namespace {

using verification::Field;

bool InGrid(const verification::Grid& grid, Field field) {
  for (const auto& column : grid)
    for (Field cell : column)
      if (cell == field) return true;
  return false;
}

// Whether the record keeps a field: every field but the readings of grids that did not produce
// the inputs, and the reading count when no grid did.
bool KeptField(Field field, Readings readings) {
  if (field == verification::kReadingCount) return readings != Readings::Typed;
  if (!verification::IsGridCell(field)) return true;
  switch (readings) {
    case Readings::Typed:
      return false;
    case Readings::FourWire:
      return InGrid(verification::kFourWireGrid, field);
    case Readings::ThreeWire:
      return InGrid(verification::kThreeWireGridA, field) ||
             InGrid(verification::kThreeWireGridB, field);
  }
  return false;
}

// The same, worked out once for every field and every way of reading.
bool Kept(Field field, Readings readings) {
  using Table = std::array<std::array<bool, verification::kFieldCount>, 3>;
  static const Table table = [] {
    Table t{};
    for (int r = 0; r < 3; ++r)
      for (std::size_t i = 0; i < verification::kFieldCount; ++i)
        t[std::size_t(r)][i] = KeptField(static_cast<Field>(i), static_cast<Readings>(r));
    return t;
  }();
  return table[static_cast<std::size_t>(readings)][static_cast<std::size_t>(field)];
}

// The station's host name, asked once: the batch program keeps thousands of records a second.
const QString& Station() {
  static const QString name = QSysInfo::machineHostName();
  return name;
}

}  // namespace

QString OverallVerdict(const verification::Sheet& sheet) {
  for (Field verdict : verification::kVerdictFields)
    if (sheet.text(verdict) != calc::kPass) return QString::fromUtf8(calc::kFail);
  return QString::fromUtf8(calc::kPass);
}

VerificationRecord FromRun(const verification::Sheet& sheet,
                           const verification::StandardEntry* standard,
                           const calc::StandardCertificate& used, Readings readings,
                           const Details& details) {
  VerificationRecord record;
  record.savedAt = QDateTime::currentDateTimeUtc();
  record.station = Station();
  record.operatorName = details.operatorName;
  record.serial = details.serial;
  record.maker = details.maker;
  record.model = details.model;
  record.ambient = details.ambient;
  record.humidity = details.humidity;
  record.note = details.note;
  record.sensor = QString::fromStdString(sheet.text(Field::ComboBox1));
  record.accuracyClass = QString::fromStdString(sheet.text(Field::ComboBox2));

  // The fields' names as Qt texts, made once; a sheet that keeps its own texts is read without
  // copies (the batch program keeps every verified row).
  static const std::array<QString, verification::kFieldCount> names = [] {
    std::array<QString, verification::kFieldCount> list;
    for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
      const std::string_view name = verification::FieldName(static_cast<Field>(i));
      list[i] = QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    }
    return list;
  }();
  const auto* texts = dynamic_cast<const verification::TextSheet*>(&sheet);
  const bool measuredRtp = sheet.checked(Field::CheckBox1);
  for (std::size_t i = 0; i < verification::kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (!Kept(field, readings)) continue;
    // The measured Rtp is an input only when the run used it.
    if (field == Field::Edit109 && !measuredRtp) continue;
    QString text;
    if (field == Field::CheckBox1) {
      text = QString::fromLatin1(sheet.checked(field) ? "1" : "0");
    } else if (texts) {
      const std::string& utf8 = texts->textRef(field);
      text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    } else {
      text = QString::fromStdString(sheet.text(field));
    }
    record.fields.insert(names[i], text);
  }

  if (standard) {
    record.standardSerial = QString::fromStdString(standard->serial);
    record.certificateId = standard->certificateId;
    record.certificateNumber = QString::fromStdString(standard->certificateNumber);
    record.certificateDue = QDate::fromString(QString::fromStdString(standard->dueDate), Qt::ISODate);
  }
  record.a8 = used.a8;
  record.b8 = used.b8;
  record.rtp = used.Rtp;
  record.w100 = used.W100;
  record.measuredRtpUsed = measuredRtp;
  record.overallVerdict = OverallVerdict(sheet);
  record.programVersion = QStringLiteral(VESTREL_VERSION);
  return record;
}

}  // namespace record
