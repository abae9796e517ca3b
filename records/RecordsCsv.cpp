#include "records/RecordsCsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <string>
#include <vector>

#include "csv/CsvWriter.h"
#include "xlsx/SheetWriter.h"

namespace records {
namespace {

// The texts of the file, translatable under the context records::RecordsCsv.
struct CsvText {
  Q_DECLARE_TR_FUNCTIONS(records::RecordsCsv)
};

std::string Utf8(const QString& text) { return text.toStdString(); }

QString LocalText(const QDateTime& utc) {
  return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// The ids of the filter's records, in the list's order.
QList<qint64> RecordIds(const db::Database& database, const db::RecordFilter& filter, int orderColumn,
                        Qt::SortOrder order) {
  const db::Database::ListQuery list = database.recordListQuery(filter, orderColumn, order);
  QSqlQuery query(database.connection());
  query.setForwardOnly(true);
  const auto fail = [&query]() {
    throw db::DatabaseError(CsvText::tr("读取检定记录失败：%1").arg(query.lastError().text()).toStdString());
  };
  if (!query.prepare(list.sql)) fail();
  for (const QVariant& value : list.values) query.addBindValue(value);
  if (!query.exec()) fail();
  QList<qint64> ids;
  while (query.next()) ids << query.value(0).toLongLong();
  if (query.lastError().isValid()) fail();
  return ids;
}

ExportError CannotWrite(const QString& path, const QString& reason) {
  return ExportError(CsvText::tr("无法写入文件“%1”：%2").arg(QDir::toNativeSeparators(path), reason).toStdString());
}

void Write(QSaveFile& file, std::string& buffer, const QString& path) {
  if (buffer.empty()) return;
  if (file.write(buffer.data(), static_cast<qint64>(buffer.size())) != static_cast<qint64>(buffer.size()))
    throw CannotWrite(path, file.errorString());
  buffer.clear();
}

// The columns that hold numbers: 记录号, 环境温度, 相对湿度.
constexpr int kIdColumn = 0;
constexpr int kAmbientColumn = 11;
constexpr int kHumidityColumn = 12;

// One record's cells, in the order of the header.
std::vector<std::string> Cells(const record::VerificationRecord& r, const QString& voidText) {
  return {std::to_string(r.id),
          Utf8(LocalText(r.savedAt)),
          Utf8(r.serial),
          Utf8(r.maker),
          Utf8(r.model),
          Utf8(r.sensor),
          Utf8(r.accuracyClass),
          Utf8(r.standardSerial),
          Utf8(r.certificateNumber),
          Utf8(r.overallVerdict),
          Utf8(r.operatorName),
          Utf8(r.ambient),
          Utf8(r.humidity),
          r.voided ? Utf8(voidText) : std::string(),
          Utf8(r.voidReason),
          Utf8(r.voidedBy),
          Utf8(r.note)};
}

}  // namespace

QStringList RecordsCsvHeader() {
  return {CsvText::tr("记录号"),
          CsvText::tr("日期"),
          CsvText::tr("被检编号"),
          CsvText::tr("制造厂"),
          CsvText::tr("型号"),
          CsvText::tr("传感器"),
          CsvText::tr("等级"),
          CsvText::tr("标准器"),
          CsvText::tr("证书编号"),
          CsvText::tr("结论"),
          CsvText::tr("检定员"),
          CsvText::tr("环境温度（°C）"),
          CsvText::tr("相对湿度（%RH）"),
          CsvText::tr("作废"),
          CsvText::tr("作废原因"),
          CsvText::tr("作废人"),
          CsvText::tr("备注")};
}

qint64 ExportRecordsCsv(db::Database& database, const db::RecordFilter& filter, const QString& path,
                        int orderColumn, Qt::SortOrder order) {
  const QList<qint64> ids = RecordIds(database, filter, orderColumn, order);

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw CannotWrite(path, file.errorString());

  constexpr bool kGuard = true;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::string buffer = "\xEF\xBB\xBF";  // UTF-8 byte-order mark: spreadsheets read the file as UTF-8
  std::vector<std::string> fields;
  for (const QString& name : RecordsCsvHeader()) fields.push_back(Utf8(name));
  csv::AppendRecord(buffer, fields, kGuard);

  const QString voidText = CsvText::tr("作废");
  qint64 written = 0;
  for (const qint64 id : ids) {
    const std::optional<record::VerificationRecord> found = database.record(id);
    if (!found) continue;  // not there any more: nothing to write
    csv::AppendRecord(buffer, Cells(*found, voidText), kGuard);
    ++written;
    if (buffer.size() >= kBlock) Write(file, buffer, path);
  }
  Write(file, buffer, path);
  if (!file.commit()) throw CannotWrite(path, file.errorString());
  return written;
}

qint64 ExportRecordsXlsx(db::Database& database, const db::RecordFilter& filter, const QString& path,
                         int orderColumn, Qt::SortOrder order) {
  const QList<qint64> ids = RecordIds(database, filter, orderColumn, order);
  try {
    std::vector<xlsx::Column> columns;
    for (const QString& name : RecordsCsvHeader()) columns.push_back({Utf8(name), xlsx::ColumnKind::Text});
    for (const int number : {kIdColumn, kAmbientColumn, kHumidityColumn})
      columns[std::size_t(number)].kind = xlsx::ColumnKind::Number;
    xlsx::SheetWriter sheet(path, std::move(columns), CsvText::tr("检定记录"));
    const QString voidText = CsvText::tr("作废");
    qint64 written = 0;
    for (const qint64 id : ids) {
      const std::optional<record::VerificationRecord> found = database.record(id);
      if (!found) continue;  // not there any more: nothing to write
      sheet.addRow(Cells(*found, voidText));
      ++written;
    }
    sheet.commit();
    return written;
  } catch (const xlsx::WriteError& e) {
    throw CannotWrite(path, QString::fromStdString(e.what()));
  }
}

bool IsWorkbookName(const QString& path) { return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive); }

qint64 ExportRecords(db::Database& database, const db::RecordFilter& filter, const QString& path, int orderColumn,
                     Qt::SortOrder order) {
  return IsWorkbookName(path) ? ExportRecordsXlsx(database, filter, path, orderColumn, order)
                              : ExportRecordsCsv(database, filter, path, orderColumn, order);
}

}  // namespace records
