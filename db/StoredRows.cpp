// The kept rows as Qt SQL gives them back and takes them.
#include "db/internal/StoredRows.h"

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

void BindRow(QSqlQuery& query, const Session& session, qint64 key, const Cells& cells,
             qint64 chainNo, const QByteArray& chainHash) {
  int at = 0;
  query.bindValue(at++, key);
  for (const Cell& cell : cells) {
    if (cell.null) {
      query.bindValue(at++, cell.kind == Cell::Kind::Integer
                                ? QVariant(QMetaType::fromType<qint64>())
                                : QVariant(QMetaType::fromType<QString>()));
      continue;
    }
    switch (cell.kind) {
      case Cell::Kind::Text:
        query.bindValue(at++, QString::fromUtf8(cell.utf8));
        break;
      case Cell::Kind::Real:
        query.bindValue(at++, session.Real(cell.real));
        break;
      case Cell::Kind::Integer:
        query.bindValue(at++, cell.integer);
        break;
    }
  }
  query.bindValue(at++, chainNo);
  query.bindValue(at++, QString::fromLatin1(chainHash));
}

}  // namespace db
