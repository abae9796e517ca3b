// The kept rows as Qt SQL gives them back and takes them.
#include "db/internal/StoredRows.h"

#include <stdexcept>
#include <string>

namespace db {

VerificationRecord RecordFrom(const Columns& c, const Session& session, const QString& doing) {
  VerificationRecord r;
  r.id = c["id"].toLongLong();
  r.savedAt = FromUtcText(c["saved_at"]);
  r.station = c["station"].toString();
  r.operatorName = c["operator_name"].toString();
  r.serial = c["serial"].toString();
  r.maker = c["maker"].toString();
  r.model = c["model"].toString();
  r.sensor = c["sensor"].toString();
  r.accuracyClass = c["accuracy_class"].toString();
  r.ambient = c["ambient"].toString();
  r.humidity = c["humidity"].toString();
  r.note = c["note"].toString();
  r.standardSerial = c["standard_serial"].toString();
  const QVariant certificate = c["certificate_id"];
  r.certificateId = certificate.isNull() ? 0 : certificate.toLongLong();
  r.certificateNumber = c["certificate_number"].toString();
  r.certificateDue = DateFrom(c["certificate_due"]);
  r.a8 = c["a8"].toDouble();
  r.b8 = c["b8"].toDouble();
  r.rtp = c["rtp"].toDouble();
  r.w100 = c["w100"].toDouble();
  r.measuredRtpUsed = c["measured_rtp_used"].toInt() != 0;
  QString problem;
  if (!FieldsFrom(c["fields"].toString(), r.fields, problem))
    session.Fail(doing, QStringLiteral("the field texts of record %1 cannot be read (%2)").arg(r.id).arg(problem));
  r.overallVerdict = c["overall_verdict"].toString();
  r.programVersion = c["program_version"].toString();
  r.client = c["client"].toString();
  r.clientAddress = c["client_address"].toString();
  r.verificationDate = DateFrom(c["verification_date"]);
  r.place = c["place"].toString();
  r.verificationKind = c["verification_kind"].toString();
  r.elementType = c["element_type"].toString();
  r.wiring = c["wiring"].toString();
  r.appearance = c["appearance"].toString();
  r.appearanceRemark = c["appearance_remark"].toString();
  r.insulation = c["insulation"].toString();
  r.insulationLimit = c["insulation_limit"].toString();
  r.insulationVerdict = c["insulation_verdict"].toString();
  r.checker = c["checker"].toString();
  r.standardGrade = c["standard_grade"].toString();
  r.standardExpired = c["standard_expired"].toInt() != 0;
  if (!EquipmentFrom(c["equipment"].toString(), r.equipment, problem))
    session.Fail(doing, QStringLiteral("the equipment of record %1 cannot be read (%2)").arg(r.id).arg(problem));
  r.warnings = c["warnings"].toString();
  r.rawReadings = c["raw_readings"].toString();
  r.acceptedOutliers = c["accepted_outliers"].toString();
  r.uncertainty = c["uncertainty"].toString();
  r.pointUncertainty = {c["uncertainty_0"].toString(), c["uncertainty_100"].toString(), c["uncertainty_t"].toString()};
  r.alphaUncertainty = c["uncertainty_alpha"].toString();
  return r;
}

QString VoidColumnList() {
  return QStringLiteral("v.record_id AS void_id, v.reason AS void_reason, v.voided_by AS void_by, "
                        "v.voided_at AS void_at");
}

VerificationRecord RecordWithVoidFrom(const Columns& c, const Session& session, const QString& doing) {
  VerificationRecord r = RecordFrom(c, session, doing);
  r.voided = !c["void_id"].isNull();
  if (r.voided) {
    r.voidReason = c["void_reason"].toString();
    r.voidedBy = c["void_by"].toString();
    r.voidedAt = FromUtcText(c["void_at"]);
  }
  return r;
}

Cells StoredCells(const Table& table, const Columns& c) {
  Cells cells;
  for (const Column* column : ValueColumns(table)) {
    const QVariant value = c[column->name];
    switch (column->kind) {
      case ColumnKind::Real:
        cells.push_back(Cell::OfReal(value.toDouble()));
        break;
      case ColumnKind::Flag:
      case ColumnKind::Integer:
        cells.push_back(Cell::OfInteger(value.toLongLong()));
        break;
      case ColumnKind::Reference:
        cells.push_back(Cell::OfReference(value.isNull() ? 0 : value.toLongLong()));
        break;
      case ColumnKind::Date:
        cells.push_back(Cell::OfDate(DateFrom(value)));
        break;
      default:
        cells.push_back(Cell::OfText(value.toString()));
        break;
    }
  }
  return cells;
}

qint64 InsertRow(const Session& session, const Table& table, const std::vector<NamedValue>& values,
                 const QString& doing) {
  std::vector<const Column*> columns;
  for (const Column& c : table.columns)
    if (c.kind != ColumnKind::Key) columns.push_back(&c);
  std::vector<const char*> names;
  names.reserve(values.size());
  for (const NamedValue& value : values) names.push_back(value.column);
  PlacesByName(table, columns, names);
  const bool keyed = columns.size() != table.columns.size();
  if (keyed) return session.Insert(InsertStatement(table, false), values, doing);
  session.RunNamed(InsertStatement(table, false), values, doing);
  return 0;
}

void InsertChainedRow(const Session& session, const Table& table, qint64 key, const Cells& cells,
                      qint64 chainNo, const QByteArray& chainHash, const QString& doing) {
  const std::vector<const Column*> columns = ValueColumns(table);
  if (cells.size() != columns.size())
    throw std::logic_error(std::string("the values given for ") + table.name + " are not its columns'");
  std::vector<NamedValue> values;
  values.reserve(cells.size() + 3);
  values.push_back({table.keyColumn().name, key});
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const Cell& cell = cells[i];
    QVariant value;
    if (cell.null) {
      value = cell.kind == Cell::Kind::Integer ? QVariant(QMetaType::fromType<qint64>())
                                               : QVariant(QMetaType::fromType<QString>());
    } else if (cell.kind == Cell::Kind::Text) {
      value = QString::fromUtf8(cell.utf8);
    } else if (cell.kind == Cell::Kind::Real) {
      value = session.Real(cell.real);
    } else {
      value = cell.integer;
    }
    values.push_back({columns[i]->name, value});
  }
  values.push_back({"chain_no", chainNo});
  values.push_back({"chain_hash", QString::fromLatin1(chainHash)});
  session.RunNamed(InsertStatement(table), values, doing);
}

}  // namespace db
