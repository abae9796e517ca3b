#include "records/RecordsCsv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <string>
#include <vector>

#include "csv/CsvWriter.h"
#include "record/Words.h"
#include "platform/SpreadsheetFiles.h"
#include "xlsx/SheetWriter.h"

namespace records {
namespace {

namespace named = verification::named;

// The texts of the file, translatable under the context records::RecordsCsv.
struct CsvText {
  Q_DECLARE_TR_FUNCTIONS(records::RecordsCsv)
};

std::string Utf8(const QString& text) { return text.toStdString(); }

QString LocalText(const QDateTime& utc) {
  return utc.isValid() ? utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

// Records read a page at a time: enough for the cost of a query to vanish beside that of the
// records, few enough to keep little in memory.
constexpr int kExportPage = 500;

// Hands each record of the filter, in the list's order, to write, a page at a time; tells the
// progress after each page. Returns how many were written.
template <typename Write>
qint64 ForEachRecord(const db::Database& database, const db::RecordFilter& filter, const db::RecordOrder& order,
                     const ExportProgress& progress, Write write) {
  const qint64 total = progress ? db::CountRecords(database, filter) : 0;
  if (progress && !progress(0, total)) throw ExportCancelled();
  qint64 written = 0;
  db::ListPosition at;
  for (;;) {
    const db::RecordPage page = db::ReadFullRecordPage(database, filter, order, at, kExportPage);
    for (const record::VerificationRecord& r : page.rows) {
      write(r);
      ++written;
    }
    if (progress && !progress(written, total)) throw ExportCancelled();
    if (!page.more) return written;
    at = page.next;
  }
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

// The columns that hold numbers: 记录号, 环境温度, 相对湿度, and the readings and the numeric results
// of the run.
constexpr int kIdColumn = 0;
constexpr int kAmbientColumn = 11;
constexpr int kHumidityColumn = 12;

// The run's texts after the details: the inputs and then every result, each a field of the window
// as the record keeps it, with its header; the fields' table says which hold numbers.
struct RunColumn {
  verification::Field field;
  const char* header;  // translated under records::RecordsCsv
};
const RunColumn kRunColumns[] = {
    {named::rs0, QT_TRANSLATE_NOOP("records::RecordsCsv", "标准器读数 0℃（Ω）")},
    {named::ri0, QT_TRANSLATE_NOOP("records::RecordsCsv", "被检读数 0℃（Ω）")},
    {named::rs100, QT_TRANSLATE_NOOP("records::RecordsCsv", "标准器读数 100℃（Ω）")},
    {named::ri100, QT_TRANSLATE_NOOP("records::RecordsCsv", "被检读数 100℃（Ω）")},
    {named::rst, QT_TRANSLATE_NOOP("records::RecordsCsv", "标准器读数 t（Ω）")},
    {named::rit, QT_TRANSLATE_NOOP("records::RecordsCsv", "被检读数 t（Ω）")},
    {named::t, QT_TRANSLATE_NOOP("records::RecordsCsv", "第三点 t（℃）")},
    {named::rtp, QT_TRANSLATE_NOOP("records::RecordsCsv", "实测 Rtp（Ω）")},
    {named::reading_count, QT_TRANSLATE_NOOP("records::RecordsCsv", "读数次数")},
    {named::valid_range, QT_TRANSLATE_NOOP("records::RecordsCsv", "有效温度范围")},
    {named::bath_deviation_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "槽温偏差 0℃")},
    {named::bath_deviation_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "槽温偏差 100℃")},
    {named::bath_deviation_t, QT_TRANSLATE_NOOP("records::RecordsCsv", "槽温偏差 t")},
    {named::corrected_resistance_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "修正后电阻 0℃")},
    {named::corrected_resistance_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "修正后电阻 100℃")},
    {named::corrected_resistance_t, QT_TRANSLATE_NOOP("records::RecordsCsv", "修正后电阻 t")},
    {named::point_deviation_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "偏差 0℃")},
    {named::point_deviation_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "偏差 100℃")},
    {named::point_deviation_t, QT_TRANSLATE_NOOP("records::RecordsCsv", "偏差 t")},
    {named::table5_tolerance_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "表5允差 0℃")},
    {named::table5_tolerance_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "表5允差 100℃")},
    {named::table5_verdict_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "表5结论 0℃")},
    {named::table5_verdict_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "表5结论 100℃")},
    {named::table1_deviation_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1偏差 0℃")},
    {named::table1_deviation_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1偏差 100℃")},
    {named::table1_deviation_t, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1偏差 t")},
    {named::table1_tolerance_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1允差 0℃")},
    {named::table1_tolerance_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1允差 100℃")},
    {named::table1_tolerance_t, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1允差 t")},
    {named::table1_verdict_0, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1结论 0℃")},
    {named::table1_verdict_100, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1结论 100℃")},
    {named::table1_verdict_t, QT_TRANSLATE_NOOP("records::RecordsCsv", "表1结论 t")},
    {named::alpha, QT_TRANSLATE_NOOP("records::RecordsCsv", "α（℃⁻¹）")},
    {named::delta_alpha, QT_TRANSLATE_NOOP("records::RecordsCsv", "△α（℃⁻¹）")},
    {named::alpha_max, QT_TRANSLATE_NOOP("records::RecordsCsv", "α允差上限")},
    {named::alpha_min, QT_TRANSLATE_NOOP("records::RecordsCsv", "α允差下限")},
    {named::alpha_verdict, QT_TRANSLATE_NOOP("records::RecordsCsv", "α结论")},
};

// Last, the expanded uncertainty U (k = 2) the record's budget stated at each point and for α, read
// from the record's columns of their own (never from its kept budget); empty where it stated none
// or the record was kept before budgets.
const char* const kUncertaintyHeaders[] = {
    QT_TRANSLATE_NOOP("records::RecordsCsv", "扩展不确定度U（k=2）0℃（℃）"),
    QT_TRANSLATE_NOOP("records::RecordsCsv", "扩展不确定度U（k=2）100℃（℃）"),
    QT_TRANSLATE_NOOP("records::RecordsCsv", "扩展不确定度U（k=2）t（℃）"),
    QT_TRANSLATE_NOOP("records::RecordsCsv", "扩展不确定度U（k=2）α（℃⁻¹）"),
};

QString DateText(const QDate& date) { return date.isValid() ? date.toString(Qt::ISODate) : QString(); }

// The equipment used, one item after another: kind, name, model, serial, certificate and due date,
// an expired certificate marked as on the record's page.
QString EquipmentText(const record::VerificationRecord& r) {
  QStringList items;
  for (const record::VerificationRecord::Equipment& e : r.equipment) {
    QString item = QStringLiteral("%1 %2 %3（编号 %4，证书 %5，有效期至 %6）")
                       .arg(record::WordName(e.kind), e.name, e.model, e.serial, e.certificateNumber,
                            DateText(e.due));
    if (!e.inForce) item += QStringLiteral("（证书已过期）");
    items << item;
  }
  return items.join(QStringLiteral("；"));
}

// One record's cells, in the order of the header.
std::vector<std::string> Cells(const record::VerificationRecord& r, const QString& voidText,
                               const QString& yesText) {
  std::vector<std::string> cells = {std::to_string(r.id),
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
                                    Utf8(r.note),
                                    Utf8(r.client),
                                    Utf8(r.clientAddress),
                                    Utf8(DateText(r.verificationDate)),
                                    Utf8(r.place),
                                    Utf8(record::WordName(r.verificationKind)),
                                    Utf8(record::WordName(r.elementType)),
                                    Utf8(record::WordName(r.wiring)),
                                    Utf8(r.appearance),
                                    Utf8(r.appearanceRemark),
                                    Utf8(r.insulation),
                                    Utf8(r.insulationLimit),
                                    Utf8(r.insulationVerdict),
                                    Utf8(r.checker),
                                    Utf8(r.standardGrade),
                                    Utf8(DateText(r.certificateDue)),
                                    r.standardExpired ? Utf8(yesText) : std::string(),
                                    Utf8(EquipmentText(r)),
                                    Utf8(r.warnings)};
  // The run's columns in the order of their fields' names, the order a record keeps its fields in:
  // one walk over both places every field (this runs for every record exported, a hundred fields
  // each, and a look-up per column cost more than the rest of the row).
  struct Placed {
    QString name;
    std::size_t column;
  };
  static const std::vector<Placed> byName = [] {
    std::vector<Placed> list;
    for (std::size_t i = 0; i < std::size(kRunColumns); ++i)
      list.push_back({record::FieldKey(kRunColumns[i].field), i});
    std::stable_sort(list.begin(), list.end(), [](const Placed& a, const Placed& b) { return a.name < b.name; });
    return list;
  }();
  const std::size_t first = cells.size();
  cells.resize(first + std::size(kRunColumns));
  auto field = r.fields.cbegin();
  for (const Placed& placed : byName) {
    while (field != r.fields.cend() && field.key() < placed.name) ++field;
    if (field != r.fields.cend() && field.key() == placed.name) cells[first + placed.column] = Utf8(field.value());
  }
  for (const QString& expanded : r.pointUncertainty) cells.push_back(Utf8(expanded));
  cells.push_back(Utf8(r.alphaUncertainty));
  return cells;
}

}  // namespace

QStringList RecordsCsvHeader() {
  QStringList header = {CsvText::tr("记录号"),
                        CsvText::tr("日期"),
                        CsvText::tr("被检编号"),
                        CsvText::tr("制造厂"),
                        CsvText::tr("型号"),
                        CsvText::tr("传感器"),
                        CsvText::tr("等级"),
                        CsvText::tr("标准器"),
                        CsvText::tr("标准器证书编号"),
                        CsvText::tr("结论"),
                        CsvText::tr("检定员"),
                        CsvText::tr("环境温度（°C）"),
                        CsvText::tr("相对湿度（%RH）"),
                        CsvText::tr("作废"),
                        CsvText::tr("作废原因"),
                        CsvText::tr("作废人"),
                        CsvText::tr("备注"),
                        CsvText::tr("送检单位"),
                        CsvText::tr("送检单位地址"),
                        CsvText::tr("检定日期"),
                        CsvText::tr("检定地点"),
                        CsvText::tr("检定类别"),
                        CsvText::tr("元件类型"),
                        CsvText::tr("接线方式"),
                        CsvText::tr("外观"),
                        CsvText::tr("外观说明"),
                        CsvText::tr("绝缘电阻（MΩ）"),
                        CsvText::tr("绝缘电阻限值（MΩ）"),
                        CsvText::tr("绝缘电阻结论"),
                        CsvText::tr("核验员"),
                        CsvText::tr("标准器等级"),
                        CsvText::tr("标准器证书有效期至"),
                        CsvText::tr("标准器证书已过期"),
                        CsvText::tr("配套设备"),
                        CsvText::tr("保存时确认的提示")};
  for (const RunColumn& column : kRunColumns) header << CsvText::tr(column.header);
  for (const char* name : kUncertaintyHeaders) header << CsvText::tr(name);
  return header;
}

qint64 ExportRecordsCsv(db::Database& database, const db::RecordFilter& filter, const QString& path,
                        const db::RecordOrder& order, const ExportProgress& progress) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw CannotWrite(path, file.errorString());

  constexpr bool kGuard = true;
  constexpr std::size_t kBlock = std::size_t{1} << 16;
  std::string buffer = "\xEF\xBB\xBF";  // UTF-8 byte-order mark: spreadsheets read the file as UTF-8
  std::vector<std::string> fields;
  for (const QString& name : RecordsCsvHeader()) fields.push_back(Utf8(name));
  csv::AppendRecord(buffer, fields, kGuard);

  const QString voidText = CsvText::tr("作废");
  const QString yesText = CsvText::tr("是");
  // A failure or a stop before the commit leaves the file at path as it was (QSaveFile discards
  // what it wrote).
  const qint64 written = ForEachRecord(database, filter, order, progress, [&](const record::VerificationRecord& r) {
    csv::AppendRecord(buffer, Cells(r, voidText, yesText), kGuard);
    if (buffer.size() >= kBlock) Write(file, buffer, path);
  });
  Write(file, buffer, path);
  if (!file.commit()) throw CannotWrite(path, file.errorString());
  return written;
}

qint64 ExportRecordsXlsx(db::Database& database, const db::RecordFilter& filter, const QString& path,
                         const db::RecordOrder& order, const ExportProgress& progress) {
  try {
    std::vector<xlsx::Column> columns;
    for (const QString& name : RecordsCsvHeader()) columns.push_back({Utf8(name), xlsx::ColumnKind::Text});
    for (const int number : {kIdColumn, kAmbientColumn, kHumidityColumn})
      columns[std::size_t(number)].kind = xlsx::ColumnKind::Number;
    const std::size_t firstUncertaintyColumn = columns.size() - std::size(kUncertaintyHeaders);
    const std::size_t firstRunColumn = firstUncertaintyColumn - std::size(kRunColumns);
    for (std::size_t i = 0; i < std::size(kRunColumns); ++i)
      if (verification::HoldsNumber(kRunColumns[i].field)) columns[firstRunColumn + i].kind = xlsx::ColumnKind::Number;
    for (std::size_t i = firstUncertaintyColumn; i < columns.size(); ++i) columns[i].kind = xlsx::ColumnKind::Number;
    xlsx::SheetWriter sheet(path, std::move(columns), CsvText::tr("检定记录"));
    const QString voidText = CsvText::tr("作废");
    const QString yesText = CsvText::tr("是");
    const qint64 written = ForEachRecord(database, filter, order, progress, [&](const record::VerificationRecord& r) {
      sheet.addRow(Cells(r, voidText, yesText));
    });
    sheet.commit();
    return written;
  } catch (const xlsx::WriteError& e) {
    throw CannotWrite(path, QString::fromStdString(e.what()));
  }
}

qint64 ExportRecords(db::Database& database, const db::RecordFilter& filter, const QString& path,
                     const db::RecordOrder& order, const ExportProgress& progress) {
  return platform::IsWorkbookName(path) ? ExportRecordsXlsx(database, filter, path, order, progress)
                              : ExportRecordsCsv(database, filter, path, order, progress);
}

}  // namespace records
