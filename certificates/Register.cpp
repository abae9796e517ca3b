#include "certificates/Register.h"

#include <QCoreApplication>

#include "csv/CsvWriter.h"
#include "xlsx/SheetWriter.h"

namespace certificates {
namespace {

constexpr const char* kContext = "certificates::Register";

QString Day(const QDate& day) { return day.isValid() ? day.toString(Qt::ISODate) : QString(); }

// A text for a person, in the window's language.
QString Translated(const char* text) { return QCoreApplication::translate(kContext, text); }

}  // namespace

const std::vector<RegisterColumn>& RegisterColumns() {
  static const std::vector<RegisterColumn> columns = {
      {"number", QT_TRANSLATE_NOOP("certificates::Register", "证书编号")},
      {"kind", QT_TRANSLATE_NOOP("certificates::Register", "类别")},
      {"issued_on", QT_TRANSLATE_NOOP("certificates::Register", "签发日期")},
      {"record", QT_TRANSLATE_NOOP("certificates::Register", "记录号"), true},
      {"serial", QT_TRANSLATE_NOOP("certificates::Register", "出厂编号")},
      {"client", QT_TRANSLATE_NOOP("certificates::Register", "送检单位")},
      {"verifier", QT_TRANSLATE_NOOP("certificates::Register", "检定员")},
      {"checker", QT_TRANSLATE_NOOP("certificates::Register", "核验员")},
      {"approver", QT_TRANSLATE_NOOP("certificates::Register", "批准人")},
      {"valid_until", QT_TRANSLATE_NOOP("certificates::Register", "有效期至")},
      {"replaces", QT_TRANSLATE_NOOP("certificates::Register", "替代")},
      {"superseded", QT_TRANSLATE_NOOP("certificates::Register", "已被替代")},
      {"superseded_by", QT_TRANSLATE_NOOP("certificates::Register", "被替代为")},
      {"supersede_reason", QT_TRANSLATE_NOOP("certificates::Register", "替代原因")},
  };
  return columns;
}

QStringList RegisterValues(const db::RegisterEntry& entry, Audience audience) {
  const db::Document& d = entry.document;
  const bool program = audience == Audience::Program;
  const char* title = d.kind == QLatin1String(db::kCertificateKind)
                          ? QT_TRANSLATE_NOOP("certificates::Register", "检定证书")
                          : QT_TRANSLATE_NOOP("certificates::Register", "检定结果通知书");
  return {d.number,
          program ? d.kind : Translated(title),
          Day(d.issuedOn),
          QString::number(d.recordId),
          entry.serial,
          entry.client,
          d.verifier,
          d.checker,
          d.approver,
          Day(d.validUntil),
          d.replacesNumber,
          program ? QString::fromLatin1(d.superseded ? "1" : "0")
                  : (d.superseded ? Translated(QT_TRANSLATE_NOOP("certificates::Register", "已被替代"))
                                  : QString()),
          d.replacedByNumber,
          d.supersedeReason};
}

std::vector<std::string> RegisterHeader(Audience audience) {
  std::vector<std::string> header;
  for (const RegisterColumn& column : RegisterColumns())
    header.push_back(audience == Audience::Person ? Translated(column.caption).toStdString() : column.name);
  return header;
}

std::string RegisterCsv(const QList<db::RegisterEntry>& entries, Audience audience, bool spreadsheet) {
  const bool guarded = spreadsheet || audience == Audience::Person;
  const std::vector<std::string> header = RegisterHeader(audience);
  std::string out;
  csv::AppendStart(out, std::vector<std::string_view>(header.begin(), header.end()), guarded);
  std::vector<std::string> row;
  for (const db::RegisterEntry& entry : entries) {
    row.clear();
    for (const QString& value : RegisterValues(entry, audience)) row.push_back(value.toStdString());
    csv::AppendRecord(out, row, guarded);
  }
  return out;
}

void WriteRegisterWorkbook(const QString& path, const QList<db::RegisterEntry>& entries, Audience audience) {
  const std::vector<std::string> header = RegisterHeader(audience);
  std::vector<xlsx::Column> columns;
  for (std::size_t c = 0; c < header.size(); ++c)
    columns.push_back({header[c], RegisterColumns()[c].number ? xlsx::ColumnKind::Number : xlsx::ColumnKind::Text});
  xlsx::SheetWriter sheet(path, std::move(columns), Translated(QT_TRANSLATE_NOOP("certificates::Register", "证书台账")));
  std::vector<std::string> texts;
  for (const db::RegisterEntry& entry : entries) {
    texts.clear();
    for (const QString& value : RegisterValues(entry, audience)) texts.push_back(value.toStdString());
    sheet.addRow(std::vector<std::string_view>(texts.begin(), texts.end()));
  }
  sheet.commit();
}

}  // namespace certificates
