// Issuing verification certificates and result notices as entries of the tamper-evident chain,
// superseding them, and reading them back for the register.
#include "db/Documents.h"

#include <QSqlError>

#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

Cells DocumentCells(const Document& d) {
  return CellsByName(DocumentsTable(), {{"number", Cell::OfText(d.number)},
                                        {"year", Cell::OfInteger(d.year)},
                                        {"sequence", Cell::OfInteger(d.sequence)},
                                        {"kind", Cell::OfText(d.kind)},
                                        {"record_id", Cell::OfReference(d.recordId)},
                                        {"issued_on", Cell::OfDate(d.issuedOn)},
                                        {"issued_at", Cell::OfText(UtcText(d.issuedAt))},
                                        {"verifier", Cell::OfText(d.verifier)},
                                        {"checker", Cell::OfText(d.checker)},
                                        {"approver", Cell::OfText(d.approver)},
                                        {"valid_until", Cell::OfDate(d.validUntil)},
                                        {"laboratory", Cell::OfText(d.laboratory)},
                                        {"replaces", Cell::OfReference(d.replaces)},
                                        {"station", Cell::OfText(d.station)},
                                        {"program_version", Cell::OfText(d.programVersion)},
                                        {"states_uncertainty", Cell::OfText(d.statesUncertainty ? QStringLiteral("1") : QString())},
                                        {"laboratory_items", Cell::OfText(d.laboratoryItems)},
                                        {"trace_certificate", Cell::OfText(d.traceNumber)},
                                        {"trace_calibrated", Cell::OfDate(d.traceCalibrated)},
                                        {"trace_due", Cell::OfDate(d.traceDue)}});
}

Cells PrintCells(const DocumentPrint& p) {
  return CellsByName(DocumentPrintsTable(), {{"document_id", Cell::OfReference(p.documentId)},
                                             {"printed_at", Cell::OfText(UtcText(p.printedAt))},
                                             {"station", Cell::OfText(p.station)},
                                             {"kind", Cell::OfText(p.kind)},
                                             {"copy_number", Cell::OfInteger(p.copyNumber)}});
}

Cells SupersessionCells(qint64 replacedBy, const QString& reason, const QDateTime& at) {
  return CellsByName(SupersessionsTable(), {{"replaced_by", Cell::OfReference(replacedBy)},
                                            {"reason", Cell::OfText(reason)},
                                            {"superseded_at", Cell::OfText(UtcText(at))}});
}

// Every column of the documents, with the client and serial of the record, the number of the
// document replaced and the supersession, if any.
QString DocumentSelect() {
  return QStringLiteral(
             "SELECT %1, r.client AS record_client, r.serial AS record_serial, "
             "p.number AS replaces_number, s.replaced_by AS replaced_by, "
             "n.number AS replaced_by_number, s.reason AS supersede_reason, "
             "s.superseded_at AS superseded_at "
             "FROM documents d JOIN records r ON r.id = d.record_id "
             "LEFT JOIN documents p ON p.id = d.replaces "
             "LEFT JOIN supersessions s ON s.document_id = d.id "
             "LEFT JOIN documents n ON n.id = s.replaced_by")
      .arg(ColumnList(DocumentsTable(), QStringLiteral("d")));
}

Document DocumentFrom(const Columns& c) {
  Document d;
  d.id = c["id"].toLongLong();
  d.number = c["number"].toString();
  d.year = c["year"].toInt();
  d.sequence = c["sequence"].toLongLong();
  d.kind = c["kind"].toString();
  d.recordId = c["record_id"].toLongLong();
  d.issuedOn = DateFrom(c["issued_on"]);
  d.issuedAt = FromUtcText(c["issued_at"]);
  d.verifier = c["verifier"].toString();
  d.checker = c["checker"].toString();
  d.approver = c["approver"].toString();
  d.validUntil = DateFrom(c["valid_until"]);
  d.laboratory = c["laboratory"].toString();
  const QVariant replaces = c["replaces"];
  d.replaces = replaces.isNull() ? 0 : replaces.toLongLong();
  d.station = c["station"].toString();
  d.programVersion = c["program_version"].toString();
  d.statesUncertainty = c["states_uncertainty"].toString() == QLatin1String("1");
  d.laboratoryItems = c["laboratory_items"].toString();
  d.traceNumber = c["trace_certificate"].toString();
  d.traceCalibrated = DateFrom(c["trace_calibrated"]);
  d.traceDue = DateFrom(c["trace_due"]);
  d.chainNo = c["chain_no"].toLongLong();
  d.chainHash = c["chain_hash"].toString().toLatin1();
  d.replacesNumber = c["replaces_number"].toString();
  const QVariant replacedBy = c["replaced_by"];
  d.superseded = !replacedBy.isNull();
  if (d.superseded) {
    d.replacedBy = replacedBy.toLongLong();
    d.replacedByNumber = c["replaced_by_number"].toString();
    d.supersedeReason = c["supersede_reason"].toString();
    d.supersededAt = FromUtcText(c["superseded_at"]);
  }
  return d;
}

QList<RegisterEntry> ReadDocuments(const Session& s, const QString& where,
                                   const QList<QVariant>& values, const QString& doing) {
  QSqlQuery q = s.Run(DocumentSelect() + where + QStringLiteral(" ORDER BY d.year, d.sequence"),
                      values, doing);
  const Columns c(q);
  QList<RegisterEntry> entries;
  while (q.next())
    entries.append({DocumentFrom(c), c["record_client"].toString(), c["record_serial"].toString()});
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  return entries;
}

// Reads one value of the first row, or an invalid QVariant when there is none.
QVariant FirstValue(const Session& s, const QString& sql, const QList<QVariant>& values,
                    const QString& doing) {
  QSqlQuery q = s.Run(sql, values, doing);
  if (q.next()) return q.value(0);
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  return {};
}

}  // namespace

Document IssueDocument(Database& database, const Document& draft, const NumberFormat& format,
                       const QString& supersedeReason) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing =
      draft.replaces != 0
          ? QStringLiteral("issue a document in place of document %1").arg(draft.replaces)
          : QStringLiteral("issue a document from record %1").arg(draft.recordId);
  if (draft.kind != QLatin1String(kCertificateKind) && draft.kind != QLatin1String(kNoticeKind))
    s.Fail(doing, QStringLiteral("its kind must be \"%1\" or \"%2\"")
                      .arg(QLatin1String(kCertificateKind), QLatin1String(kNoticeKind)));
  if (!draft.issuedOn.isValid()) s.Fail(doing, QStringLiteral("it has no day of issue"));
  const std::pair<const char*, QString> names[] = {
      {"verifier", draft.verifier}, {"checker", draft.checker}, {"approver", draft.approver}};
  for (const auto& [role, name] : names)
    if (name.trimmed().isEmpty())
      s.Fail(doing, QStringLiteral("the %1 is not named").arg(QLatin1String(role)));
  if (draft.replaces != 0 && supersedeReason.trimmed().isEmpty())
    s.Fail(doing, QStringLiteral("a reason for replacing the document is needed"));

  Document issued = draft;
  issued.replacesNumber.clear();
  issued.superseded = false;
  issued.replacedBy = 0;
  issued.replacedByNumber.clear();
  issued.supersedeReason.clear();
  issued.supersededAt = QDateTime();
  if (!issued.issuedAt.isValid()) issued.issuedAt = QDateTime::currentDateTimeUtc();
  issued.year = issued.issuedOn.year();

  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    {
      QSqlQuery q = s.Run(QStringLiteral("SELECT r.id, v.record_id FROM records r "
                                         "LEFT JOIN voids v ON v.record_id = r.id WHERE r.id = ?"),
                          {issued.recordId}, doing);
      if (!q.next()) s.Fail(doing, QStringLiteral("there is no record %1").arg(issued.recordId));
      if (!q.value(1).isNull())
        s.Fail(doing, QStringLiteral("record %1 is void").arg(issued.recordId));
    }
    if (issued.replaces != 0) {
      QSqlQuery q = s.Run(QStringLiteral("SELECT d.number, s.replaced_by FROM documents d "
                                         "LEFT JOIN supersessions s ON s.document_id = d.id "
                                         "WHERE d.id = ?"),
                          {issued.replaces}, doing);
      if (!q.next()) s.Fail(doing, QStringLiteral("there is no document %1").arg(issued.replaces));
      issued.replacesNumber = q.value(0).toString();
      if (!q.value(1).isNull())
        s.Fail(doing, QStringLiteral("document %1 was superseded already")
                          .arg(Quoted(issued.replacesNumber)));
    }
    const QVariant inForce = FirstValue(
        s,
        QStringLiteral("SELECT d.number FROM documents d "
                       "LEFT JOIN supersessions s ON s.document_id = d.id "
                       "WHERE d.record_id = ? AND s.document_id IS NULL AND d.id <> ? "
                       "ORDER BY d.id"),
        {issued.recordId, issued.replaces}, doing);
    if (inForce.isValid())
      s.Fail(doing, QStringLiteral("record %1 has document %2 in force already; a correction "
                                   "replaces it")
                        .arg(issued.recordId)
                        .arg(Quoted(inForce.toString())));

    // Inside the chain's lock no other station issues: the year's next number is its own.
    const QVariant last = FirstValue(
        s, QStringLiteral("SELECT MAX(sequence) FROM documents WHERE year = ?"), {issued.year},
        doing);
    issued.sequence = (last.isValid() && !last.isNull() ? last.toLongLong() : 0) + 1;
    issued.number = format(issued.year, issued.sequence);
    if (issued.number.trimmed().isEmpty())
      s.Fail(doing, QStringLiteral("the number pattern gives an empty number"));
    if (FirstValue(s, QStringLiteral("SELECT id FROM documents WHERE number = ?"),
                   {issued.number}, doing)
            .isValid())
      s.Fail(doing, QStringLiteral("the number %1 was given before (the number pattern writes "
                                   "two sequence numbers alike)")
                        .arg(Quoted(issued.number)));

    issued.id = NextId(s, DocumentsTable(), doing);
    const Cells cells = DocumentCells(issued);
    ++head.number;
    head.hash = ChainHash(head.hash, "document", issued.id, head.number,
                          Digest(DocumentsTable(), cells));
    InsertChainedRow(s, DocumentsTable(), issued.id, cells, head.number, head.hash, doing);
    issued.chainNo = head.number;
    issued.chainHash = head.hash;

    if (issued.replaces != 0) {
      const Cells mark = SupersessionCells(issued.id, supersedeReason, issued.issuedAt);
      ++head.number;
      head.hash = ChainHash(head.hash, "supersession", issued.replaces, head.number,
                            Digest(SupersessionsTable(), mark));
      InsertChainedRow(s, SupersessionsTable(), issued.replaces, mark, head.number, head.hash, doing);
    }
    AdvanceChain(s, head, doing);
    transaction.Commit();
  });
  return issued;
}

std::optional<Document> ReadDocument(const Database& database, qint64 id) {
  const Action action(database);
  const QList<RegisterEntry> found =
      ReadDocuments(action.session(), QStringLiteral(" WHERE d.id = ?"), {id},
                    QStringLiteral("read document %1").arg(id));
  if (found.isEmpty()) return std::nullopt;
  return found.front().document;
}

std::optional<Document> ReadDocumentByNumber(const Database& database, const QString& number) {
  const Action action(database);
  const QList<RegisterEntry> found =
      ReadDocuments(action.session(), QStringLiteral(" WHERE d.number = ?"), {number},
                    QStringLiteral("read document %1").arg(Quoted(number)));
  if (found.isEmpty()) return std::nullopt;
  return found.front().document;
}

DocumentPrint KeepPrint(Database& database, qint64 documentId, const QString& kind,
                        const QString& station, const std::function<void(int copyNumber)>& produce) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("keep the print of document %1").arg(documentId);
  if (kind != QLatin1String(kPdfPrint) && kind != QLatin1String(kPaperPrint))
    s.Fail(doing, QStringLiteral("its kind must be \"%1\" or \"%2\"")
                      .arg(QLatin1String(kPdfPrint), QLatin1String(kPaperPrint)));
  DocumentPrint print;
  print.documentId = documentId;
  print.kind = kind;
  print.station = station;
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    if (!FirstValue(s, QStringLiteral("SELECT id FROM documents WHERE id = ?"), {documentId}, doing).isValid())
      s.Fail(doing, QStringLiteral("there is no document %1").arg(documentId));
    // Inside the chain's lock no other station prints: the next copy number is this print's.
    const QVariant last = FirstValue(
        s, QStringLiteral("SELECT MAX(copy_number) FROM document_prints WHERE document_id = ?"),
        {documentId}, doing);
    print.copyNumber = last.isValid() && !last.isNull() ? last.toInt() + 1 : 0;
    produce(print.copyNumber);
    print.printedAt = QDateTime::currentDateTimeUtc();
    print.id = NextId(s, DocumentPrintsTable(), doing);
    const Cells cells = PrintCells(print);
    ++head.number;
    head.hash = ChainHash(head.hash, "print", print.id, head.number, Digest(DocumentPrintsTable(), cells));
    InsertChainedRow(s, DocumentPrintsTable(), print.id, cells, head.number, head.hash, doing);
    AdvanceChain(s, head, doing);
    transaction.Commit();
  });
  return print;
}

QList<DocumentPrint> ReadPrints(const Database& database, qint64 documentId) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("read the prints of document %1").arg(documentId);
  QSqlQuery q = s.Run(QStringLiteral("SELECT %1 FROM document_prints p WHERE p.document_id = ? "
                                     "ORDER BY p.copy_number")
                          .arg(ColumnList(DocumentPrintsTable(), QStringLiteral("p"))),
                      {documentId}, doing);
  const Columns c(q);
  QList<DocumentPrint> prints;
  while (q.next())
    prints.append({c["id"].toLongLong(), c["document_id"].toLongLong(), FromUtcText(c["printed_at"]),
                   c["station"].toString(), c["kind"].toString(), c["copy_number"].toInt()});
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  return prints;
}

QList<RegisterEntry> ReadRegister(const Database& database, const DocumentFilter& filter) {
  const Action action(database);
  const Session& s = action.session();
  QStringList conditions;
  QList<QVariant> values;
  const std::pair<QString, QString> texts[] = {{QStringLiteral("d.number"), filter.numberContains},
                                               {QStringLiteral("r.client"), filter.clientContains},
                                               {QStringLiteral("r.serial"), filter.serialContains}};
  for (const auto& [column, text] : texts) {
    if (text.isEmpty()) continue;
    conditions << s.Containing(column);
    values << LikeContaining(text);
  }
  if (filter.from.isValid()) {
    conditions << QStringLiteral("d.issued_on >= ?");
    values << DateOrNull(filter.from);
  }
  if (filter.to.isValid()) {
    conditions << QStringLiteral("d.issued_on <= ?");
    values << DateOrNull(filter.to);
  }
  if (filter.recordId != 0) {
    conditions << QStringLiteral("d.record_id = ?");
    values << filter.recordId;
  }
  if (!filter.kind.isEmpty()) {
    conditions << QStringLiteral("d.kind = ?");
    values << filter.kind;
  }
  // The supersession joined to each document (DocumentSelect): none for a document in force.
  if (filter.inForceOnly) conditions << QStringLiteral("s.document_id IS NULL");
  const QString where = conditions.isEmpty()
                            ? QString()
                            : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
  return ReadDocuments(s, where, values, QStringLiteral("read the register of issued documents"));
}

}  // namespace db
