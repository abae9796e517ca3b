#include "db/Tables.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "db/internal/ServerCanonical.h"

namespace db {
namespace {

using K = ColumnKind;

const Table kSchemaVersion{"vestrel_schema", {{"version", K::Integer}}, {}, false, false};

const Table kStandards{"standards",
                       {{"id", K::Key},
                        {"serial", K::UniqueText},
                        {"retired", K::Flag, nullptr, false, "0"},
                        {"created_at", K::Time},
                        {"grade", K::Text, nullptr, false, "''"}},
                       {},
                       false,
                       false,
    true};

const Table kCertificates{"certificates",
                          {{"id", K::Key},
                           {"standard_id", K::Reference, "standards"},
                           {"a8", K::Real},
                           {"b8", K::Real},
                           {"rtp", K::Real},
                           {"w100", K::Real},
                           {"number", K::Text},
                           {"calibrated", K::Date},
                           {"due", K::Date},
                           {"note", K::Text},
                           {"created_at", K::Time},
                           // The certificate's expanded uncertainty (°C) and its coverage factor,
                           // numbers as shortest texts with a full stop; '' when not stated
                           // (schema version 9).
                           {"uncertainty", K::Text, nullptr, false, "''"},
                           {"coverage_factor", K::Text, nullptr, false, "''"}},
                          {{"certificates_standard", "standard_id, id"}},
                          false,
                          false,
    true};

// The other equipment of a verification: baths, the ice point, bridges and meters, with the
// certificate each holds now. Rows are retired, never deleted; a new certificate changes the row
// (the records keep a copy of what they used).
const Table kEquipment{"equipment",
                       {{"id", K::Key},
                        {"kind", K::Text},
                        {"name", K::NonEmptyText},
                        {"model", K::Text},
                        {"serial", K::UniqueText},
                        {"certificate_number", K::Text},
                        {"due", K::Date},
                        {"retired", K::Flag, nullptr, false, "0"},
                        {"created_at", K::Time},
                        // What an uncertainty budget takes from the item (schema version 9), each a
                        // number as its shortest text with a full stop, '' when not given: a meter's
                        // or bridge's accuracy, ± (ppm of reading + ppm of range) with the full
                        // scale of its ranges in Ω separated by ';', or ± Ω; a bath's or the ice
                        // point's uniformity and stability, ± °C.
                        {"accuracy_reading_ppm", K::Text, nullptr, false, "''"},
                        {"accuracy_range_ppm", K::Text, nullptr, false, "''"},
                        {"accuracy_ranges", K::Text, nullptr, false, "''"},
                        {"accuracy_ohms", K::Text, nullptr, false, "''"},
                        {"uniformity", K::Text, nullptr, false, "''"},
                        {"stability", K::Text, nullptr, false, "''"}},
                       {},
                       false,
                       false,
    true};

// The records' day (RecordDayExpression), in each backend's functions: the parts of the saved
// time's text make PostgreSQL's date, as an index expression must, without a cast that depends on
// the session's date style.
#define VESTREL_SQLITE_RECORD_DAY "COALESCE(verification_date, substr(saved_at, 1, 10))"
#define VESTREL_POSTGRES_RECORD_DAY                                                               \
  "COALESCE(verification_date, make_date(CAST(substr(saved_at, 1, 4) AS INTEGER), "               \
  "CAST(substr(saved_at, 6, 2) AS INTEGER), CAST(substr(saved_at, 9, 2) AS INTEGER)))"
constexpr char kSqliteRecordDay[] = VESTREL_SQLITE_RECORD_DAY;
constexpr char kPostgresRecordDay[] = VESTREL_POSTGRES_RECORD_DAY;
constexpr char kSqliteRecordDayIndex[] = VESTREL_SQLITE_RECORD_DAY ", id";
constexpr char kPostgresRecordDayIndex[] = VESTREL_POSTGRES_RECORD_DAY ", id";
#undef VESTREL_SQLITE_RECORD_DAY
#undef VESTREL_POSTGRES_RECORD_DAY

const Table kRecords{"records",
                     {{"id", K::Key},
                      {"saved_at", K::Time},
                      {"station", K::Text},
                      {"operator_name", K::Text},
                      {"serial", K::Text},
                      {"maker", K::Text},
                      {"model", K::Text},
                      {"sensor", K::Text},
                      {"accuracy_class", K::Text},
                      {"ambient", K::Text},
                      {"humidity", K::Text},
                      {"note", K::Text},
                      {"standard_serial", K::Text},
                      {"certificate_id", K::Reference, "certificates", true},
                      {"certificate_number", K::Text},
                      {"certificate_due", K::Date},
                      {"a8", K::Real},
                      {"b8", K::Real},
                      {"rtp", K::Real},
                      {"w100", K::Real},
                      {"measured_rtp_used", K::Flag},
                      {"fields", K::Text},
                      {"overall_verdict", K::Text},
                      {"program_version", K::Text},
                      {"client", K::Text, nullptr, false, "''", true},
                      {"client_address", K::Text, nullptr, false, "''", true},
                      {"verification_date", K::Date, nullptr, false, nullptr, true},
                      {"place", K::Text, nullptr, false, "''", true},
                      {"verification_kind", K::Text, nullptr, false, "''", true},
                      {"element_type", K::Text, nullptr, false, "''", true},
                      {"wiring", K::Text, nullptr, false, "''", true},
                      {"appearance", K::Text, nullptr, false, "''", true},
                      {"appearance_remark", K::Text, nullptr, false, "''", true},
                      {"insulation", K::Text, nullptr, false, "''", true},
                      {"insulation_limit", K::Text, nullptr, false, "''", true},
                      {"insulation_verdict", K::Text, nullptr, false, "''", true},
                      {"checker", K::Text, nullptr, false, "''", true},
                      {"standard_grade", K::Text, nullptr, false, "''", true},
                      {"standard_expired", K::Flag, nullptr, false, "0", true},
                      {"equipment", K::Text, nullptr, false, "''", true},
                      {"warnings", K::Text, nullptr, false, "''", true},
                      {"raw_readings", K::Text, nullptr, false, "''", true},
                      {"accepted_outliers", K::Text, nullptr, false, "''", true},
                      // The uncertainty budget computed when the record was kept (its kept JSON
                      // text, '' for a record kept before budgets: not evaluated) and the expanded
                      // uncertainty it states at 0 °C, 100 °C, t (°C) and for α, as stated, ''
                      // where it states none (schema version 9).
                      {"uncertainty", K::Text, nullptr, false, "''", true},
                      {"uncertainty_0", K::Text, nullptr, false, "''", true},
                      {"uncertainty_100", K::Text, nullptr, false, "''", true},
                      {"uncertainty_t", K::Text, nullptr, false, "''", true},
                      {"uncertainty_alpha", K::Text, nullptr, false, "''", true},
                      {"chain_no", K::ChainNumber, nullptr, false, "0"},
                      {"chain_hash", K::Digest, nullptr, false, "''"}},
                     {{"records_saved_at", "saved_at, id"},
                      // The records list's date column and its filter (schema version 11).
                      {"records_day", kSqliteRecordDayIndex, false, false, false, kPostgresRecordDayIndex},
                      {"records_serial", "serial, id", false, true},
                      {"records_serial_search", "serial", false, false, true},
                      {"records_certificate", "certificate_id"},
                      {"records_chain", "chain_no", true}},
                     true,
                     true};

const Table kVoids{"voids",
                   {{"record_id", K::KeyReference, "records"},
                    {"reason", K::NonEmptyText},
                    {"voided_by", K::Text},
                    {"voided_at", K::Time},
                    {"chain_no", K::ChainNumber, nullptr, false, "0"},
                    {"chain_hash", K::Digest, nullptr, false, "''"}},
                   {{"voids_chain", "chain_no", true}},
                   true,
                   true};

// An issued verification certificate (检定证书) or result notice (检定结果通知书): its number, the
// record it was issued from, the three names, the day of issue and, for a certificate, the last
// day of its validity. The number is the year's next sequence number written in the laboratory's
// pattern; (year, sequence) and the number are each unique, so a number is never given twice.
const Table kDocuments{"documents",
                       {{"id", K::Key},
                        {"number", K::UniqueText},
                        {"year", K::Integer},
                        {"sequence", K::Integer},
                        {"kind", K::NonEmptyText},
                        {"record_id", K::Reference, "records"},
                        {"issued_on", K::Date},
                        {"issued_at", K::Time},
                        {"verifier", K::NonEmptyText},
                        {"checker", K::NonEmptyText},
                        {"approver", K::NonEmptyText},
                        {"valid_until", K::Date},
                        {"laboratory", K::Text},
                        {"replaces", K::Reference, "documents", true},
                        {"station", K::Text},
                        {"program_version", K::Text},
                        // "1" when the certificate states the expanded uncertainty U (k = 2) of each
                        // point, as the laboratory's setting said at the issue (schema version 13).
                        {"states_uncertainty", K::Text, nullptr, false, "''", true},
                        {"chain_no", K::ChainNumber, nullptr, false, "0"},
                        {"chain_hash", K::Digest, nullptr, false, "''"},
                        // The laboratory's items the document prints (its contacts, authorisation,
                        // measurement standard set, the standard's and equipment's stated accuracy)
                        // as they stood at issue, a JSON text; empty for a document issued before
                        // they were kept, which prints today's.
                        {"laboratory_items", K::Text, nullptr, false, "''", true},
                        // The standard's numbered certificate a record run on a built-in one was
                        // issued with: its number, calibration day and due day (schema version 15;
                        // '' and NULL when the record kept a numbered certificate of its own).
                        {"trace_certificate", K::Text, nullptr, false, "''", true},
                        {"trace_calibrated", K::Date, nullptr, false, nullptr, true},
                        {"trace_due", K::Date, nullptr, false, nullptr, true}},
                       {{"documents_sequence", "year, sequence", true},
                        {"documents_record", "record_id"},
                        {"documents_replaces", "replaces", true},
                        {"documents_chain", "chain_no", true}},
                       true,
                       true};

// A document that a later one replaces: kept, marked superseded by this row of its own.
const Table kSupersessions{"supersessions",
                           {{"document_id", K::KeyReference, "documents"},
                            {"replaced_by", K::Reference, "documents"},
                            {"reason", K::NonEmptyText},
                            {"superseded_at", K::Time},
                            {"chain_no", K::ChainNumber, nullptr, false, "0"},
                            {"chain_hash", K::Digest, nullptr, false, "''"}},
                           {{"supersessions_chain", "chain_no", true}},
                           true,
                           true};
// Each PDF or print of an issued document that succeeded: the first is the original (copy 0), every
// later one a copy (副本) with its count; (document, copy) is unique, so two stations printing at once
// never both get the original.
const Table kDocumentPrints{"document_prints",
                            {{"id", K::Key},
                             {"document_id", K::Reference, "documents"},
                             {"printed_at", K::Time},
                             {"station", K::Text},
                             {"kind", K::NonEmptyText},
                             {"copy_number", K::Integer},
                             {"chain_no", K::ChainNumber, nullptr, false, "0"},
                             {"chain_hash", K::Digest, nullptr, false, "''"}},
                            {{"document_prints_copy", "document_id, copy_number", true},
                             {"document_prints_chain", "chain_no", true}},
                            true,
                            true};
// The verification station (schema version 6). The laboratory's own instrument profiles, by name,
// in their text form (the built-in ones are no rows); a copy can be replaced by a newer one.
const Table kInstrumentProfiles{"instrument_profiles",
                                {{"id", K::Key},
                                 {"name", K::UniqueText},
                                 {"profile", K::NonEmptyText},
                                 {"saved_at", K::Time}},
                                {},
                                false,
                                false,
    true};

// A station's sessions: the plan and the settings (JSON texts of the station room), where it
// stands, who runs it on which station, when it began and last changed, and the records kept from
// it.
const Table kStationSessions{"station_sessions",
                             {{"id", K::Key},
                              {"plan", K::NonEmptyText},
                              {"settings", K::NonEmptyText},
                              {"state", K::NonEmptyText, nullptr, false, nullptr, false, true},
                              {"message", K::Text, nullptr, false, nullptr, false, true},
                              {"operator_name", K::Text},
                              {"station", K::Text},
                              {"started_at", K::Time},
                              {"updated_at", K::Time, nullptr, false, nullptr, false, true},
                              {"records", K::Text}},
                             {{"station_sessions_started_at", "started_at, id"}},
                             false,
                             false,
    true};

// Every reading a session took, in the order taken (number 1, 2, …), kept for ever: refused
// ones with the rule they were refused by (schema version 8), those the operator accepted outside
// their window with the rule they were accepted past.
const Table kStationReadings{"station_readings",
                             {{"id", K::Key},
                              {"session_id", K::Reference, "station_sessions"},
                              {"number", K::Integer},
                              {"taken_at", K::Time},
                              {"point", K::Integer},
                              {"channel", K::NonEmptyText},
                              {"reading", K::Integer},
                              {"role", K::NonEmptyText},
                              {"value", K::Real},
                              {"reply", K::Text},
                              {"refused", K::Text, nullptr, false, "''"},
                              {"accepted", K::Text, nullptr, false, "''"}},
                             {{"station_readings_number", "session_id, number", true}},
                             true,
                             false,
    true};

// The chain's head (schema version 10): one row (the first, id 1), the number and hash of the
// chain's last entry. Every transaction that adds entries locks it first (on PostgreSQL a row lock,
// so that a holder can be named; on SQLite the file's write lock is held already) and updates it
// last; the audit checks it against the last entry. It changes with every entry and is no entry.
const Table kChainHead{"chain_head",
                       {{"id", K::Key},
                        {"chain_no", K::ChainNumber, nullptr, false, "0"},
                        {"chain_hash", K::Digest, nullptr, false, "''"}},
                       {},
                       false,
                       false};

// The laboratory's settings (schema version 12), shared by every station: each value set is a row of
// its own, never changed; the value in force is the newest row of its key.
const Table kLaboratorySettings{"laboratory_settings",
                                {{"id", K::Key},
                                 {"key", K::NonEmptyText},
                                 {"value", K::Text},
                                 {"set_at", K::Time},
                                 {"set_by", K::Text},
                                 {"station", K::Text}},
                                {{"laboratory_settings_key", "key, id"}},
                                true,
                                false,
    true};

// The roster of signatories: who may sign as verifier (检定员), checker (核验员) and approver
// (批准人), the verifier's certificate number for this item, and the days the entry is valid. A
// change or a retirement is a new row of the person's name; the newest row of a name is in force.
const Table kSignatories{"signatories",
                         {{"id", K::Key},
                          {"name", K::NonEmptyText},
                          {"verifier", K::Flag},
                          {"checker", K::Flag},
                          {"approver", K::Flag},
                          {"verifier_certificate", K::Text},
                          {"valid_from", K::Date},
                          {"valid_until", K::Date},
                          {"retired", K::Flag},
                          {"entered_at", K::Time},
                          {"entered_by", K::Text}},
                         {{"signatories_name", "name, id"}},
                         true,
                         false,
    true};

// The laboratory's measurement standard sets (计量标准): name, the number and validity of the
// set's 考核证书, its measuring range and its uncertainty or grade as that certificate states them.
// Kept as the roster is: the newest row of a name is in force.
const Table kStandardSets{"standard_sets",
                          {{"id", K::Key},
                           {"name", K::NonEmptyText},
                           {"certificate_number", K::Text},
                           {"valid_from", K::Date},
                           {"valid_until", K::Date},
                           {"measuring_range", K::Text},
                           {"uncertainty", K::Text},
                           {"retired", K::Flag},
                           {"entered_at", K::Time},
                           {"entered_by", K::Text}},
                          {{"standard_sets_name", "name, id"}},
                          true,
                          false,
    true};

// Which set a standard thermometer belongs to: the newest row of a standard is in force (an empty
// set name: none).
const Table kStandardSetMembers{"standard_set_members",
                                {{"id", K::Key},
                                 {"standard_id", K::Reference, "standards"},
                                 {"set_name", K::Text},
                                 {"entered_at", K::Time},
                                 {"entered_by", K::Text}},
                                {{"standard_set_members_standard", "standard_id, id"}},
                                true,
                                false,
    true};

// A version of a row of a versioned table: which row it is and the digest of its values when it was
// added or changed, an entry of the chain of its own. Rows are kept; the newest version of a row
// holds the digest its values have now.
const Table kRowVersions{"row_versions",
                         {{"id", K::Key},
                          {"table_name", K::NonEmptyText},
                          {"row_id", K::Integer},
                          {"row_digest", K::NonEmptyText},
                          {"entered_at", K::Time},
                          {"chain_no", K::ChainNumber, nullptr, false, "0"},
                          {"chain_hash", K::Digest, nullptr, false, "''"}},
                         {{"row_versions_row", "table_name, row_id, id"},
                          {"row_versions_chain", "chain_no", true}},
                         true,
                         true};

QString Name(const char* text) { return QString::fromLatin1(text); }

// The column's definition after its name.
QString ColumnType(const Column& c, Backend backend) {
  const bool pg = backend == Backend::PostgreSQL;
  const QString name = Name(c.name);
  QString type;
  switch (c.kind) {
    case K::Key:
      return pg ? QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
                : QStringLiteral("INTEGER PRIMARY KEY");
    case K::KeyReference:
      return QStringLiteral("%1 PRIMARY KEY REFERENCES %2 (id)")
          .arg(pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"), Name(c.references));
    case K::Reference:
      return QStringLiteral("%1%2 REFERENCES %3 (id)")
          .arg(pg ? QStringLiteral("BIGINT") : QStringLiteral("INTEGER"),
               c.nullable ? QString() : QStringLiteral(" NOT NULL"), Name(c.references));
    case K::Text:
    case K::Time:
      type = QStringLiteral("TEXT NOT NULL");
      break;
    case K::Digest:
      type = QStringLiteral("TEXT NOT NULL");
      break;
    case K::NonEmptyText:
      type = QStringLiteral("TEXT NOT NULL CHECK (%1 <> '')").arg(name);
      break;
    case K::UniqueText:
      // On PostgreSQL the uniqueness is a table constraint over a hash (see CreateTableStatement).
      type = pg ? QStringLiteral("TEXT NOT NULL CHECK (%1 <> '')").arg(name)
                : QStringLiteral("TEXT NOT NULL UNIQUE CHECK (%1 <> '')").arg(name);
      break;
    case K::Real:
      // SQLite: no declared type, checked to be a real. A REAL column would store an integral
      // value as an integer and give -0.0 back as 0.0.
      type = pg ? QStringLiteral("DOUBLE PRECISION NOT NULL")
                : QStringLiteral("NOT NULL CHECK (typeof(%1) = 'real')").arg(name);
      break;
    case K::Flag:
      type = QStringLiteral("INTEGER NOT NULL%1 CHECK (%2 IN (0, 1))")
                 .arg(c.defaultValue ? QStringLiteral(" DEFAULT %1").arg(Name(c.defaultValue))
                                     : QString(),
                      name);
      return type;
    case K::Integer:
      type = QStringLiteral("INTEGER NOT NULL");
      break;
    case K::ChainNumber:
      type = pg ? QStringLiteral("BIGINT NOT NULL") : QStringLiteral("INTEGER NOT NULL");
      break;
    case K::Date:
      return pg ? QStringLiteral("DATE")
                : QStringLiteral("TEXT CHECK (%1 GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]')")
                      .arg(name);
  }
  if (c.defaultValue) type += QStringLiteral(" DEFAULT %1").arg(Name(c.defaultValue));
  return type;
}

// SQLite: rows of a kept table are never updated or deleted.
QStringList SqliteKeptTriggers(const Table& t) {
  const QString name = Name(t.name);
  return {
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_kept_update BEFORE UPDATE ON %1 "
                     "BEGIN SELECT RAISE(ABORT, 'a kept row of %1 is never changed'); END")
          .arg(name),
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_kept_delete BEFORE DELETE ON %1 "
                     "BEGIN SELECT RAISE(ABORT, 'a kept row of %1 is never deleted'); END")
          .arg(name),
  };
}

// The sets of columns whose values no two rows share: the key, each unique text, each unique index.
std::vector<QStringList> UniqueSets(const Table& t) {
  std::vector<QStringList> sets;
  for (const Column& c : t.columns)
    if (c.kind == K::Key || c.kind == K::KeyReference || c.kind == K::UniqueText) sets.push_back({Name(c.name)});
  for (const Index& index : t.indexes)
    if (index.unique && !index.substringSearch)
      sets.push_back(Name(index.columns).split(QLatin1Char(','), Qt::SkipEmptyParts));
  for (QStringList& set : sets)
    for (QString& column : set) column = column.trimmed();
  return sets;
}

// SQLite: INSERT OR REPLACE, REPLACE, UPDATE OR REPLACE and a statement with ON CONFLICT REPLACE
// delete the rows they collide with on any unique column without firing a delete trigger (unless
// recursive triggers are on, which a plain sqlite3 shell leaves off), and an upsert turns an insert
// into an update. So on every table an insert that meets a row's key or another unique value, and
// an update that would meet another row's, is refused before it happens: no row is ever removed or
// changed by a collision. A plain insert or update that collides would fail anyway; the program
// never writes a colliding row.
QStringList SqliteUniqueTriggers(const Table& t) {
  const std::vector<QStringList> sets = UniqueSets(t);
  if (sets.empty()) return {};
  QStringList clash;
  for (const QStringList& set : sets) {
    QStringList equal;
    for (const QString& column : set) equal << QStringLiteral("%1 = NEW.%1").arg(column);
    clash << QStringLiteral("(%1)").arg(equal.join(QStringLiteral(" AND ")));
  }
  const QString name = Name(t.name);
  const QString any = clash.join(QStringLiteral(" OR "));
  return {
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_unique_insert BEFORE INSERT ON %1 "
                     "WHEN EXISTS (SELECT 1 FROM %1 WHERE %2) "
                     "BEGIN SELECT RAISE(ABORT, 'a row of %1 is never replaced: the new row has the key "
                     "or a unique value of a kept one'); END")
          .arg(name, any),
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_unique_update BEFORE UPDATE ON %1 "
                     "WHEN EXISTS (SELECT 1 FROM %1 WHERE %2 <> OLD.%2 AND (%3)) "
                     "BEGIN SELECT RAISE(ABORT, 'a row of %1 is never replaced: the changed row has the "
                     "key or a unique value of another one'); END")
          .arg(name, t.key(), any),
  };
}

QStringList PostgresKeptTriggers(const Table& t) {
  const QString name = Name(t.name);
  return {
      QStringLiteral("CREATE TRIGGER %1_kept BEFORE UPDATE OR DELETE ON %1 "
                     "FOR EACH ROW EXECUTE FUNCTION vestrel_kept_row()")
          .arg(name),
      QStringLiteral("CREATE TRIGGER %1_kept_truncate BEFORE TRUNCATE ON %1 "
                     "FOR EACH STATEMENT EXECUTE FUNCTION vestrel_kept_table()")
          .arg(name),
  };
}

// A certificate that a record uses is kept as a record is: never changed, deleted or replaced.
// And a record's link to its certificate agrees with the coefficients, number and due date the
// record keeps (its Rtp only when the run did not use a measured one).
const QStringList kSqliteCertificateRules = {
    QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS certificates_used_update BEFORE UPDATE ON certificates "
        "WHEN EXISTS (SELECT 1 FROM records WHERE certificate_id = OLD.id) "
        "BEGIN SELECT RAISE(ABORT, 'a certificate that records use is never changed'); END"),
    QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS certificates_used_delete BEFORE DELETE ON certificates "
        "WHEN EXISTS (SELECT 1 FROM records WHERE certificate_id = OLD.id) "
        "BEGIN SELECT RAISE(ABORT, 'a certificate that records use is never deleted'); END"),
    QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS certificates_used_replace BEFORE INSERT ON certificates "
        "WHEN EXISTS (SELECT 1 FROM records WHERE certificate_id = NEW.id) "
        "BEGIN SELECT RAISE(ABORT, 'a certificate that records use is never replaced'); END"),
    QStringLiteral(
        "CREATE TRIGGER IF NOT EXISTS records_certificate_agrees BEFORE INSERT ON records "
        "WHEN NEW.certificate_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM certificates c "
        "WHERE c.id = NEW.certificate_id AND c.a8 = NEW.a8 AND c.b8 = NEW.b8 "
        "AND c.w100 = NEW.w100 AND (NEW.measured_rtp_used = 1 OR c.rtp = NEW.rtp) "
        "AND c.number = NEW.certificate_number AND c.due IS NEW.certificate_due) "
        "BEGIN SELECT RAISE(ABORT, 'a record must keep the values of its certificate'); END"),
};

const QStringList kPostgresFunctions = {
    QStringLiteral(R"(CREATE OR REPLACE FUNCTION vestrel_kept_row() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        RAISE EXCEPTION 'a kept row of % is never changed or deleted', TG_TABLE_NAME;
      END $$)"),
    QStringLiteral(R"(CREATE OR REPLACE FUNCTION vestrel_kept_table() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        RAISE EXCEPTION 'the kept rows of % are never truncated', TG_TABLE_NAME;
      END $$)"),
    QStringLiteral(R"(CREATE OR REPLACE FUNCTION vestrel_used_certificate() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        IF TG_OP = 'TRUNCATE' THEN
          IF EXISTS (SELECT 1 FROM records WHERE certificate_id IS NOT NULL) THEN
            RAISE EXCEPTION 'certificates that records use are never truncated';
          END IF;
          RETURN NULL;
        END IF;
        IF EXISTS (SELECT 1 FROM records WHERE certificate_id = OLD.id) THEN
          RAISE EXCEPTION 'a certificate that records use is never changed or deleted';
        END IF;
        IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;
        RETURN NEW;
      END $$)"),
    QStringLiteral(R"(CREATE OR REPLACE FUNCTION vestrel_record_certificate() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        IF NEW.certificate_id IS NOT NULL AND NOT EXISTS (SELECT 1 FROM certificates c
            WHERE c.id = NEW.certificate_id AND c.a8 = NEW.a8 AND c.b8 = NEW.b8
              AND c.w100 = NEW.w100 AND (NEW.measured_rtp_used = 1 OR c.rtp = NEW.rtp)
              AND c.number = NEW.certificate_number
              AND c.due IS NOT DISTINCT FROM NEW.certificate_due) THEN
          RAISE EXCEPTION 'a record must keep the values of its certificate';
        END IF;
        RETURN NEW;
      END $$)"),
};

const QStringList kPostgresCertificateRules = {
    QStringLiteral("CREATE TRIGGER certificates_used BEFORE UPDATE OR DELETE ON "
                   "certificates FOR EACH ROW EXECUTE FUNCTION vestrel_used_certificate()"),
    QStringLiteral("CREATE TRIGGER certificates_used_truncate BEFORE TRUNCATE ON "
                   "certificates FOR EACH STATEMENT EXECUTE FUNCTION vestrel_used_certificate()"),
    QStringLiteral("CREATE TRIGGER records_certificate_agrees BEFORE INSERT ON records "
                   "FOR EACH ROW EXECUTE FUNCTION vestrel_record_certificate()"),
};

}  // namespace

const Column* Table::column(const QString& wanted) const {
  for (const Column& c : columns)
    if (wanted == QLatin1String(c.name)) return &c;
  return nullptr;
}

QString Table::key() const {
  for (const Column& c : columns)
    if (c.kind == K::Key || c.kind == K::KeyReference) return Name(c.name);
  return {};
}

const Column& Table::keyColumn() const {
  for (const Column& c : columns)
    if (c.kind == K::Key || c.kind == K::KeyReference) return c;
  throw std::logic_error(std::string("the table ") + name + " has no key");
}

const Table& SchemaVersionTable() { return kSchemaVersion; }
const Table& StandardsTable() { return kStandards; }
const Table& CertificatesTable() { return kCertificates; }
const Table& EquipmentTable() { return kEquipment; }
const Table& RecordsTable() { return kRecords; }
const Table& VoidsTable() { return kVoids; }
const Table& DocumentsTable() { return kDocuments; }
const Table& SupersessionsTable() { return kSupersessions; }
const Table& InstrumentProfilesTable() { return kInstrumentProfiles; }
const Table& StationSessionsTable() { return kStationSessions; }
const Table& StationReadingsTable() { return kStationReadings; }
const Table& ChainHeadTable() { return kChainHead; }
const Table& LaboratorySettingsTable() { return kLaboratorySettings; }
const Table& SignatoriesTable() { return kSignatories; }
const Table& StandardSetsTable() { return kStandardSets; }
const Table& StandardSetMembersTable() { return kStandardSetMembers; }
const Table& DocumentPrintsTable() { return kDocumentPrints; }
const Table& RowVersionsTable() { return kRowVersions; }

std::vector<const Table*> VersionedTables() {
  std::vector<const Table*> list;
  for (const Table* table : Tables())
    if (table->versioned) list.push_back(table);
  return list;
}

const std::vector<const Table*>& Tables() {
  static const std::vector<const Table*> list = {&kSchemaVersion, &kStandards, &kCertificates,
                                                 &kEquipment, &kRecords, &kVoids, &kDocuments,
                                                 &kSupersessions, &kInstrumentProfiles,
                                                 &kStationSessions, &kStationReadings, &kChainHead,
                                                 &kLaboratorySettings, &kSignatories,
                                                 &kStandardSets, &kStandardSetMembers,
                                                 &kDocumentPrints, &kRowVersions};
  return list;
}

const std::vector<ChainedTable>& ChainedTables() {
  static const std::vector<ChainedTable> list = {{&kRecords, "record"},
                                                 {&kVoids, "void"},
                                                 {&kDocuments, "document"},
                                                 {&kSupersessions, "supersession"},
                                                 {&kDocumentPrints, "print", 14},
                                                 {&kRowVersions, "version", 16}};
  return list;
}

QStringList AddColumnStatements(const Table& table, const QStringList& columns, Backend backend) {
  QStringList adds;
  for (const Column& c : table.columns)
    if (columns.contains(Name(c.name)))
      adds << QStringLiteral("ADD COLUMN %1 %2").arg(Name(c.name), ColumnType(c, backend));
  if (adds.size() != columns.size())
    throw std::logic_error(std::string("a column to add is not described in ") + table.name);
  // SQLite adds one column a statement.
  if (backend == Backend::PostgreSQL)
    return {QStringLiteral("ALTER TABLE %1 %2").arg(Name(table.name), adds.join(QStringLiteral(", ")))};
  QStringList statements;
  for (const QString& add : adds) statements << QStringLiteral("ALTER TABLE %1 %2").arg(Name(table.name), add);
  return statements;
}

QString CreateTableStatement(const Table& table, Backend backend) {
  QStringList parts;
  for (const Column& c : table.columns)
    parts << QStringLiteral("%1 %2").arg(Name(c.name), ColumnType(c, backend));
  if (backend == Backend::PostgreSQL)
    for (const Column& c : table.columns)
      if (c.kind == K::UniqueText)
        parts << QStringLiteral("CONSTRAINT %1_%2_key EXCLUDE USING hash (%2 WITH =)")
                     .arg(Name(table.name), Name(c.name));
  return QStringLiteral("CREATE TABLE %1 (%2)")
      .arg(Name(table.name), parts.join(QStringLiteral(", ")));
}

QString SqliteSearchTableStatement(const Table& table, const Index& index) {
  return QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS %1 USING fts5(%2, content='%3', "
                        "content_rowid='%4', tokenize='trigram')")
      .arg(Name(index.name), Name(index.columns), Name(table.name), table.key());
}

QString SqliteSearchRebuildStatement(const Index& index) {
  return QStringLiteral("INSERT INTO %1 (%1) VALUES ('rebuild')").arg(Name(index.name));
}

const Index& RecordsSerialSearch() {
  static const Index* const found = [] {
    for (const Index& index : kRecords.indexes)
      if (index.substringSearch) return &index;
    return static_cast<const Index*>(nullptr);
  }();
  return *found;
}

QString RecordDayExpression(Backend backend) {
  return Name(backend == Backend::PostgreSQL ? kPostgresRecordDay : kSqliteRecordDay);
}

QStringList SubstringSearchStatements(Backend backend, const QString& trigramOperatorClass) {
  QStringList statements;
  for (const Table* table : Tables()) {
    for (const Index& index : table->indexes) {
      if (!index.substringSearch) continue;
      if (backend == Backend::SQLite) {
        // The rows are kept (never changed or deleted): an entry for each new row is all the
        // search table needs to follow its content.
        statements << SqliteSearchTableStatement(*table, index)
                   << QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_insert AFTER INSERT ON %2 "
                                     "BEGIN INSERT INTO %1 (rowid, %3) VALUES (NEW.%4, NEW.%3); END")
                          .arg(Name(index.name), Name(table->name), Name(index.columns), table->key());
      } else if (!trigramOperatorClass.isEmpty()) {
        statements << QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 USING gin (%3 %4)")
                          .arg(Name(index.name), Name(table->name), Name(index.columns),
                               trigramOperatorClass);
      }
    }
  }
  return statements;
}

QStringList DerivedStatements(Backend backend, const QString& trigramOperatorClass) {
  const bool pg = backend == Backend::PostgreSQL;
  QStringList statements;
  if (pg) statements << kPostgresFunctions << PostgresCanonicalFunctions();
  for (const Table* table : Tables()) {
    for (const Index& index : table->indexes) {
      if (index.substringSearch) continue;  // below
      const bool hash = pg && index.hashOnPostgres;
      // A hash index holds one column.
      const QString columns = hash ? QString::fromLatin1(index.columns).section(QLatin1Char(','), 0, 0)
                              : pg && index.postgresColumns ? Name(index.postgresColumns)
                                                            : Name(index.columns);
      statements << QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 %4(%5)")
                        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), Name(index.name),
                             Name(table->name), hash ? QStringLiteral("USING hash ") : QString(),
                             columns);
    }
    if (table->kept) statements << (pg ? PostgresKeptTriggers(*table) : SqliteKeptTriggers(*table));
    if (!pg && !table->key().isEmpty()) statements << SqliteUniqueTriggers(*table);
  }
  statements << SubstringSearchStatements(backend, trigramOperatorClass);
  statements << (pg ? kPostgresCertificateRules : kSqliteCertificateRules);
  return statements;
}

QString InsertStatement(const Table& table, bool withKey) {
  QStringList names;
  QStringList marks;
  for (const Column& c : table.columns) {
    if (!withKey && c.kind == K::Key) continue;
    names << Name(c.name);
    marks << QLatin1Char(':') + Name(c.name);
  }
  return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
      .arg(Name(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
}

QString InsertRowsStatement(const Table& table, int rows) {
  QStringList names;
  QStringList marks;
  for (const Column& c : table.columns) {
    names << Name(c.name);
    marks << QStringLiteral("?");
  }
  const QString row = QStringLiteral("(%1)").arg(marks.join(QStringLiteral(", ")));
  QStringList values;
  for (int i = 0; i < rows; ++i) values << row;
  return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
      .arg(Name(table.name), names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
}

std::vector<std::size_t> PlacesByName(const Table& table, const std::vector<const Column*>& columns,
                                      const std::vector<const char*>& names) {
  std::vector<std::size_t> places;
  places.reserve(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const char* const name = columns[i]->name;
    // Values are mostly given in the described order: the same place is looked at first.
    std::size_t at = i < names.size() && std::strcmp(names[i], name) == 0 ? i : names.size();
    for (std::size_t j = 0; at == names.size() && j < names.size(); ++j)
      if (std::strcmp(names[j], name) == 0) at = j;
    if (at == names.size()) throw std::logic_error(std::string("no value for ") + table.name + "." + name);
    places.push_back(at);
  }
  if (places.size() != names.size())
    throw std::logic_error(std::string("values for columns that ") + table.name + " does not have");
  return places;
}

QString ColumnList(const Table& table, const QString& alias) {
  QStringList names;
  for (const Column& c : table.columns) names << alias + QLatin1Char('.') + Name(c.name);
  return names.join(QStringLiteral(", "));
}

}  // namespace db
