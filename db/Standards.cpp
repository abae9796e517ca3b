// The standard thermometers and their calibration certificates.
#include "db/Standards.h"

#include <QSqlError>
#include <algorithm>
#include <cmath>

#include "db/Tables.h"
#include "db/internal/Chaining.h"
#include "db/internal/Connection.h"
#include "db/internal/StandardRows.h"
#include "db/internal/StoredRows.h"

namespace db {
namespace {

void CheckFinite(const Session& session, const QString& doing, double a8, double b8, double rtp,
                 double w100) {
  const std::pair<const char*, double> values[] = {
      {"A8", a8}, {"B8", b8}, {"Rtp", rtp}, {"W100", w100}};
  for (const auto& [name, value] : values)
    if (!std::isfinite(value))
      session.Fail(doing, QStringLiteral("%1 is not a finite number").arg(QLatin1String(name)));
}

// The certificate's values, each a finite number, and its uncertainty stated whole: the expanded
// uncertainty and its coverage factor both or neither, each above 0.
void CheckValues(const Session& session, const QString& doing, const Certificate& c) {
  CheckFinite(session, doing, c.a8, c.b8, c.rtp, c.w100);
  if (c.expandedUncertainty.has_value() != c.coverageFactor.has_value())
    session.Fail(doing, c.expandedUncertainty
                            ? QStringLiteral("the expanded uncertainty is given without its coverage factor")
                            : QStringLiteral("the coverage factor is given without the expanded uncertainty"));
  const std::pair<const char*, std::optional<double>> stated[] = {
      {"the expanded uncertainty", c.expandedUncertainty}, {"the coverage factor", c.coverageFactor}};
  for (const auto& [name, value] : stated)
    if (value && !(std::isfinite(*value) && *value > 0))
      session.Fail(doing, QStringLiteral("%1 is not a number above 0").arg(QLatin1String(name)));
}

Certificate CertificateFrom(const Columns& c) {
  Certificate certificate;
  certificate.id = c["id"].toLongLong();
  certificate.standardId = c["standard_id"].toLongLong();
  certificate.a8 = c["a8"].toDouble();
  certificate.b8 = c["b8"].toDouble();
  certificate.rtp = c["rtp"].toDouble();
  certificate.w100 = c["w100"].toDouble();
  certificate.number = c["number"].toString();
  certificate.calibrated = DateFrom(c["calibrated"]);
  certificate.due = DateFrom(c["due"]);
  certificate.note = c["note"].toString();
  certificate.expandedUncertainty = NumberFromText(c["uncertainty"]);
  certificate.coverageFactor = NumberFromText(c["coverage_factor"]);
  certificate.usedByRecord = c["used"].toInt() != 0;
  return certificate;
}

// The newest certificate is in force: undated ones count as the oldest, dated ones follow by
// calibration date, and certificates of the same date (or both undated) keep the order in which
// they were added. The list comes in the order of addition; the sort is stable.
void OrderOldestFirst(QList<Certificate>* certificates) {
  std::stable_sort(certificates->begin(), certificates->end(),
                   [](const Certificate& a, const Certificate& b) {
                     if (a.calibrated.isValid() != b.calibrated.isValid())
                       return !a.calibrated.isValid();
                     return a.calibrated.isValid() && a.calibrated < b.calibrated;
                   });
}

}  // namespace

std::vector<NamedValue> StandardValues(const QString& serial, const QString& grade, const QString& createdAt) {
  return {{"serial", serial}, {"retired", 0}, {"created_at", createdAt}, {"grade", TextOrEmpty(grade)}};
}

std::vector<NamedValue> CertificateValues(const Session& s, qint64 standardId, const Certificate& c,
                                          const QString& createdAt) {
  return {{"standard_id", standardId},
          {"a8", s.Real(c.a8)},
          {"b8", s.Real(c.b8)},
          {"rtp", s.Real(c.rtp)},
          {"w100", s.Real(c.w100)},
          {"number", TextOrEmpty(c.number)},
          {"calibrated", DateOrNull(c.calibrated)},
          {"due", DateOrNull(c.due)},
          {"note", TextOrEmpty(c.note)},
          {"created_at", createdAt},
          {"uncertainty", NumberText(c.expandedUncertainty)},
          {"coverage_factor", NumberText(c.coverageFactor)}};
}

QList<StandardThermometer> ReadStandards(const Database& database, bool includeRetired) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("read the standards");
  QList<StandardThermometer> list;
  {
    QSqlQuery q = s.Run(
        includeRetired ? QStringLiteral("SELECT id, serial, grade, retired FROM standards ORDER BY id")
                       : QStringLiteral("SELECT id, serial, grade, retired FROM standards "
                                        "WHERE retired = ? ORDER BY id"),
        includeRetired ? QList<QVariant>{} : QList<QVariant>{0}, doing);
    const Columns c(q);
    while (q.next()) {
      StandardThermometer standard;
      standard.id = c["id"].toLongLong();
      standard.serial = c["serial"].toString();
      standard.grade = c["grade"].toString();
      standard.retired = c["retired"].toInt() != 0;
      list << standard;
    }
    if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  }
  QSqlQuery q = s.Run(
      QStringLiteral("SELECT %1, CASE WHEN EXISTS (SELECT 1 FROM records r WHERE "
                     "r.certificate_id = c.id) THEN 1 ELSE 0 END AS used "
                     "FROM certificates c ORDER BY c.id")
          .arg(ColumnList(CertificatesTable(), QStringLiteral("c"))),
      {}, doing);
  const Columns c(q);
  while (q.next()) {
    const Certificate certificate = CertificateFrom(c);
    for (StandardThermometer& standard : list)
      if (standard.id == certificate.standardId) standard.certificates << certificate;
  }
  if (q.lastError().isValid()) s.Fail(doing, q.lastError());
  for (StandardThermometer& standard : list) OrderOldestFirst(&standard.certificates);
  return list;
}

qint64 AddStandard(Database& database, const QString& serial, const Certificate& first,
                   const QString& grade) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("add the standard %1").arg(Quoted(serial));
  if (serial.trimmed().isEmpty()) s.Fail(doing, QStringLiteral("the serial number is empty"));
  CheckValues(s, doing, first);
  qint64 id = 0;
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    {
      QSqlQuery taken =
          s.Run(QStringLiteral("SELECT retired FROM standards WHERE serial = ?"), {serial}, doing);
      if (taken.next())
        s.Fail(doing, taken.value(0).toInt() != 0
                          ? QStringLiteral("the serial number is taken by a retired standard")
                          : QStringLiteral("the serial number is already taken"));
    }
    const QString now = UtcText(QDateTime::currentDateTimeUtc());
    id = InsertRow(s, StandardsTable(), StandardValues(serial, grade, now), doing);
    const qint64 certificateId = InsertRow(s, CertificatesTable(), CertificateValues(s, id, first, now), doing);
    KeepVersions(s, head, StandardsTable(), {id}, doing);
    KeepVersions(s, head, CertificatesTable(), {certificateId}, doing);
    transaction.Commit();
  });
  return id;
}

qint64 AddCertificate(Database& database, qint64 standardId, const Certificate& certificate) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("add a certificate to standard %1").arg(standardId);
  CheckValues(s, doing, certificate);
  qint64 id = 0;
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    {
      QSqlQuery standard =
          s.Run(QStringLiteral("SELECT id FROM standards WHERE id = ?"), {standardId}, doing);
      if (!standard.next()) s.Fail(doing, QStringLiteral("there is no such standard"));
    }
    id = InsertRow(s, CertificatesTable(),
                   CertificateValues(s, standardId, certificate, UtcText(QDateTime::currentDateTimeUtc())),
                   doing);
    KeepVersions(s, head, CertificatesTable(), {id}, doing);
    transaction.Commit();
  });
  return id;
}

void UpdateCertificate(Database& database, const Certificate& certificate) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("change certificate %1").arg(certificate.id);
  CheckValues(s, doing, certificate);
  s.Retrying([&] {
  Transaction transaction(s, doing);
  ChainHead head = LockChain(s, doing);
  {
    // On PostgreSQL the row lock waits for, and then blocks, a record being saved with this
    // certificate at the same moment (its foreign key check shares the row).
    QSqlQuery row =
        s.Run(s.backend == Backend::PostgreSQL
                  ? QStringLiteral("SELECT id FROM certificates WHERE id = ? FOR UPDATE")
                  : QStringLiteral("SELECT id FROM certificates WHERE id = ?"),
              {certificate.id}, doing);
    if (!row.next()) s.Fail(doing, QStringLiteral("there is no such certificate"));
  }
  {
    QSqlQuery used =
        s.Run(QStringLiteral("SELECT id FROM records WHERE certificate_id = ? LIMIT 1"),
              {certificate.id}, doing);
    if (used.next())
      s.Fail(doing,
             QStringLiteral("saved records use it (record %1); add a new certificate instead")
                 .arg(used.value(0).toLongLong()));
  }
  s.Run(QStringLiteral("UPDATE certificates SET a8 = ?, b8 = ?, rtp = ?, w100 = ?, number = ?, "
                       "calibrated = ?, due = ?, note = ?, uncertainty = ?, coverage_factor = ? WHERE id = ?"),
        {s.Real(certificate.a8), s.Real(certificate.b8), s.Real(certificate.rtp),
         s.Real(certificate.w100), TextOrEmpty(certificate.number), DateOrNull(certificate.calibrated),
         DateOrNull(certificate.due), TextOrEmpty(certificate.note), NumberText(certificate.expandedUncertainty),
         NumberText(certificate.coverageFactor), certificate.id},
        doing);
  KeepVersions(s, head, CertificatesTable(), {certificate.id}, doing);
  transaction.Commit();
  });
}

void SetStandardGrade(Database& database, qint64 standardId, const QString& grade) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("set the grade of standard %1").arg(standardId);
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    QSqlQuery q = s.Run(QStringLiteral("UPDATE standards SET grade = ? WHERE id = ?"),
                        {TextOrEmpty(grade), standardId}, doing);
    if (q.numRowsAffected() != 1) s.Fail(doing, QStringLiteral("there is no such standard"));
    q.finish();
    KeepVersions(s, head, StandardsTable(), {standardId}, doing);
    transaction.Commit();
  });
}

void RetireStandard(Database& database, qint64 standardId) {
  const Action action(database);
  const Session& s = action.session();
  const QString doing = QStringLiteral("retire standard %1").arg(standardId);
  s.Retrying([&] {
    Transaction transaction(s, doing);
    ChainHead head = LockChain(s, doing);
    QSqlQuery q = s.Run(QStringLiteral("UPDATE standards SET retired = ? WHERE id = ?"),
                        {1, standardId}, doing);
    if (q.numRowsAffected() != 1) s.Fail(doing, QStringLiteral("there is no such standard"));
    q.finish();
    KeepVersions(s, head, StandardsTable(), {standardId}, doing);
    transaction.Commit();
  });
}

}  // namespace db
