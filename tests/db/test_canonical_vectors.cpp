// The canonical form of the chained rows, checked against the vector file
// tests/db/data/canonical_vectors.jsonl: a short chain of two records, a void, two documents, a
// supersession and row versions (a standard, its certificate, a station session and reading, a
// laboratory setting, the standard retired: each version with the row it is of), whose values cover NULL beside empty texts, −0.0, subnormal and 17-digit reals,
// dates, integers, texts beyond the first 65,536 characters, JSON escapes and columns added after
// the chain began. Each line gives the row's typed values, its canonical bytes in hexadecimal, their
// SHA-256 and the entry's link in the chain. The same rows kept in a database on either backend
// audit as intact: what the codec computes from values is what the audit computes from stored rows.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <charconv>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/Chain.h"
#include "db/Records.h"
#include "db/RowCodec.h"
#include "db/Schema.h"
#include "db/Tables.h"
#include "tests/support/Database.h"

using db::Backend;

namespace db {
void PrintTo(Backend backend, std::ostream* out);
}  // namespace db

namespace {

struct Value {
  QString column;
  QString type;  // "text", "date", "real" or "integer"
  QJsonValue value;  // a string, or null
};

// The row a version is of: its table, id, values in canonical order, the columns stored beside
// them that are no part of its digest (a session's progress), its canonical bytes and digest.
struct Row {
  QString table;
  qint64 id = 0;
  std::vector<Value> values;
  std::vector<Value> stored;
  QByteArray canonical;
  QByteArray digest;
};

std::vector<Value> ValuesOf(const QJsonValue& list) {
  std::vector<Value> values;
  for (const QJsonValue& item : list.toArray()) {
    const QJsonArray triple = item.toArray();
    values.push_back({triple[0].toString(), triple[1].toString(), triple[2]});
  }
  return values;
}

struct Vector {
  std::optional<Row> row;
  qint64 entry = 0;
  QString kind;
  QString table;
  qint64 id = 0;
  std::vector<Value> values;
  QByteArray canonical;  // the bytes themselves
  QByteArray digest;
  QByteArray previous;
  QByteArray chainHash;
};

std::vector<Vector> ReadVectors() {
  QFile file(QStringLiteral(VESTREL_SOURCE_DIR "/tests/db/data/canonical_vectors.jsonl"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
  std::vector<Vector> vectors;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    QJsonParseError error{};
    const QJsonObject o = QJsonDocument::fromJson(line, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    Vector v;
    v.entry = o.value(QLatin1String("entry")).toInteger();
    v.kind = o.value(QLatin1String("kind")).toString();
    v.table = o.value(QLatin1String("table")).toString();
    v.id = o.value(QLatin1String("id")).toInteger();
    v.values = ValuesOf(o.value(QLatin1String("values")));
    if (o.contains(QLatin1String("row"))) {
      const QJsonObject r = o.value(QLatin1String("row")).toObject();
      v.row = Row{r.value(QLatin1String("table")).toString(), r.value(QLatin1String("id")).toInteger(),
                  ValuesOf(r.value(QLatin1String("values"))), ValuesOf(r.value(QLatin1String("stored"))),
                  QByteArray::fromHex(r.value(QLatin1String("canonical")).toString().toLatin1()),
                  r.value(QLatin1String("digest")).toString().toLatin1()};
    }
    v.canonical = QByteArray::fromHex(o.value(QLatin1String("canonical")).toString().toLatin1());
    v.digest = o.value(QLatin1String("digest")).toString().toLatin1();
    v.previous = o.value(QLatin1String("previous")).toString().toLatin1();
    v.chainHash = o.value(QLatin1String("chain_hash")).toString().toLatin1();
    vectors.push_back(v);
  }
  return vectors;
}

const db::ChainedTable& ChainedTableOf(const Vector& v) {
  for (const db::ChainedTable& chained : db::ChainedTables())
    if (v.table == QLatin1String(chained.table->name) && v.kind == QLatin1String(chained.kind)) return chained;
  ADD_FAILURE() << "no chained table " << v.table.toStdString() << " of kind " << v.kind.toStdString();
  return db::ChainedTables().front();
}

// A real or an integer of the file, read exactly (a decimal text reads to the nearest double).
template <typename Number>
Number NumberOf(const QString& text) {
  const std::string digits = text.toStdString();
  Number value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  EXPECT_TRUE(error == std::errc() && end == digits.data() + digits.size()) << digits;
  return value;
}

db::Cell CellOf(const Value& v) {
  const QString text = v.value.toString();
  if (v.type == QLatin1String("text")) return db::Cell::OfUtf8(text.toUtf8());
  if (v.type == QLatin1String("date")) {
    const QDate date = QDate::fromString(text, Qt::ISODate);
    EXPECT_TRUE(v.value.isNull() || date.isValid()) << text.toStdString();
    return db::Cell::OfDate(date);
  }
  if (v.type == QLatin1String("real")) return db::Cell::OfReal(NumberOf<double>(text));
  EXPECT_EQ(v.type, QLatin1String("integer"));
  return v.value.isNull() ? db::Cell::OfReference(0) : db::Cell::OfInteger(NumberOf<qint64>(text));
}

db::Cells CellsOf(const std::vector<Value>& values) {
  db::Cells cells;
  for (const Value& value : values) cells.push_back(CellOf(value));
  return cells;
}

const db::Table& TableNamed(const QString& name) {
  for (const db::Table* table : db::Tables())
    if (name == QLatin1String(table->name)) return *table;
  ADD_FAILURE() << "no table " << name.toStdString();
  return db::RecordsTable();
}

// The names of values, and of a table's value columns, to compare.
std::vector<std::string> NamesOf(const std::vector<Value>& values) {
  std::vector<std::string> names;
  for (const Value& value : values) names.push_back(value.column.toStdString());
  return names;
}
std::vector<std::string> NamesOf(const db::Table& table) {
  std::vector<std::string> names;
  for (const db::Column* column : db::ValueColumns(table)) names.push_back(column->name);
  return names;
}

TEST(CanonicalVectors, EveryRowGivesItsDigestAndItsLinkInTheChain) {
  const std::vector<Vector> vectors = ReadVectors();
  ASSERT_FALSE(vectors.empty());
  QByteArray previous = db::ChainStart();
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const Vector& v = vectors[i];
    SCOPED_TRACE("entry " + std::to_string(v.entry) + " (" + v.kind.toStdString() + ")");
    const db::Table& table = *ChainedTableOf(v).table;
    EXPECT_EQ(NamesOf(v.values), NamesOf(table)) << "the file's columns are the table's, in its order";
    if (v.row) {
      // A version: the row it is of, in the canonical form of its own table, and its digest is the
      // one the version holds.
      const db::Table& rowTable = TableNamed(v.row->table);
      EXPECT_TRUE(rowTable.versioned) << v.row->table.toStdString();
      EXPECT_EQ(NamesOf(v.row->values), NamesOf(rowTable));
      const db::Cells rowCells = CellsOf(v.row->values);
      EXPECT_EQ(db::CanonicalForm(rowTable, rowCells), v.row->canonical);
      EXPECT_EQ(db::Digest(rowTable, rowCells), v.row->digest);
      EXPECT_EQ(v.values[2].column, QStringLiteral("row_digest"));
      EXPECT_EQ(v.values[2].value.toString().toLatin1(), v.row->digest);
    }

    const db::Cells cells = CellsOf(v.values);
    EXPECT_EQ(db::CanonicalForm(table, cells), v.canonical);
    EXPECT_EQ(QCryptographicHash::hash(v.canonical, QCryptographicHash::Sha256).toHex(), v.digest);
    EXPECT_EQ(db::Digest(table, cells), v.digest);

    EXPECT_EQ(v.entry, qint64(i + 1));
    EXPECT_EQ(v.previous, previous);
    EXPECT_EQ(db::ChainHash(previous, ChainedTableOf(v).kind, v.id, v.entry, v.digest), v.chainHash);
    previous = v.chainHash;
  }
}

// The canonical form computed on the PostgreSQL server, by the functions derived from the table
// descriptions, writes the file's bytes and digest for every row: the entries and the rows the
// versions are of. Only the owner (here the server's superuser that made the schema) runs them:
// PUBLIC may not.
TEST(CanonicalVectorsOnTheServer, EveryRowGivesTheFilesBytesAndDigest) {
  if (!dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
  dbtest::Scratch scratch(Backend::PostgreSQL);
  db::Database::open(scratch.location());
  const dbtest::Raw raw(scratch.location());
  const db::Session& s = raw.session();
  const std::vector<Vector> vectors = ReadVectors();
  int checked = 0;
  const auto check = [&](const QString& tableName, const std::vector<Value>& values, const QByteArray& canonical,
                         const QByteArray& digest) {
    SCOPED_TRACE(tableName.toStdString());
    QStringList marks;
    QList<QVariant> bound;
    for (const Value& v : values) {
      if (v.type == QLatin1String("real")) {
        marks << QStringLiteral("?::double precision");
        bound << s.Real(NumberOf<double>(v.value.toString()));
      } else if (v.type == QLatin1String("integer")) {
        marks << QStringLiteral("?::bigint");
        bound << (v.value.isNull() ? QVariant(QMetaType::fromType<qint64>()) : QVariant(NumberOf<qint64>(v.value.toString())));
      } else if (v.type == QLatin1String("date")) {
        marks << QStringLiteral("?::date");
        bound << (v.value.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(v.value.toString()));
      } else {
        marks << QStringLiteral("?::text");
        bound << v.value.toString();
      }
    }
    const QString arguments = marks.join(QStringLiteral(", "));
    QSqlQuery q = s.Run(QStringLiteral("SELECT encode(vestrel_canonical_%1(%2), 'hex'), vestrel_digest_%1(%3)")
                            .arg(tableName, arguments, arguments),
                        bound + bound, QStringLiteral("compute the canonical form"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(QByteArray::fromHex(q.value(0).toString().toLatin1()), canonical);
    EXPECT_EQ(q.value(1).toString().toLatin1(), digest);
    ++checked;
  };
  for (const Vector& v : vectors) {
    SCOPED_TRACE("entry " + std::to_string(v.entry));
    check(v.table, v.values, v.canonical, v.digest);
    if (v.row) check(v.row->table, v.row->values, v.row->canonical, v.row->digest);
  }
  int rows = 0;
  for (const Vector& v : vectors) rows += v.row ? 1 : 0;
  EXPECT_GT(rows, 0);
  EXPECT_EQ(checked, int(vectors.size()) + rows);

  QSqlQuery q = s.Run(QStringLiteral("SELECT p.proname FROM pg_proc p WHERE p.proname ~ '^vestrel_(canonical|digest)_' "
                                     "AND (has_function_privilege('public', p.oid, 'EXECUTE') "
                                     "OR p.proconfig IS NULL) ORDER BY 1"),
                      {}, QStringLiteral("read the functions' rights"));
  QStringList open;
  while (q.next()) open << q.value(0).toString();
  EXPECT_TRUE(open.isEmpty()) << "executable by PUBLIC or without a fixed search path: "
                              << open.join(QStringLiteral(", ")).toStdString();
}

// A row's values are given by column name: in any order, each column once.
TEST(RowCodec, ValuesAreGivenByColumnNameEachOnce) {
  const db::Table& voids = db::VoidsTable();
  const db::Cell reason = db::Cell::OfText(QStringLiteral("读数抄错"));
  const db::Cell by = db::Cell::OfText(QStringLiteral("李娜"));
  const db::Cell at = db::Cell::OfText(QStringLiteral("2024-05-07T00:00:00.000Z"));
  const db::Cells inOrder = db::CellsByName(voids, {{"reason", reason}, {"voided_by", by}, {"voided_at", at}});
  const db::Cells shuffled = db::CellsByName(voids, {{"voided_at", at}, {"reason", reason}, {"voided_by", by}});
  EXPECT_EQ(db::CanonicalForm(voids, shuffled), db::CanonicalForm(voids, inOrder));
  EXPECT_EQ(db::CanonicalForm(voids, inOrder),
            QByteArray("reason=T12:读数抄错\nvoided_by=T6:李娜\nvoided_at=T24:2024-05-07T00:00:00.000Z\n"));

  const auto refusal = [](const auto& give) {
    try {
      give();
    } catch (const std::logic_error& error) {
      return std::string(error.what());
    }
    return std::string("taken");
  };
  EXPECT_EQ(refusal([&] { db::CellsByName(voids, {{"reason", reason}, {"voided_at", at}}); }),
            "no value for voids.voided_by");
  EXPECT_EQ(refusal([&] { db::CellsByName(voids, {{"reason", reason}, {"voided_by", by}, {"voided_by", by}}); }),
            "no value for voids.voided_at");
  EXPECT_EQ(refusal([&] {
              db::CellsByName(voids, {{"reason", reason}, {"voided_by", by}, {"voided_at", at}, {"record_id", at}});
            }),
            "values for columns that voids does not have");
}

class CanonicalVectorsKept : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
  }
  std::unique_ptr<dbtest::Scratch> scratch_;
};

// The vectors' rows typed into the tables by hand, with the file's chain numbers and hashes: the
// audit reads them back as the program reads its own rows and finds every entry in place.
TEST_P(CanonicalVectorsKept, TheRowsKeptAuditAsIntact) {
  const auto database = db::Database::open(scratch_->location());
  const std::vector<Vector> vectors = ReadVectors();
  {
    const dbtest::Raw raw(scratch_->location());
    const db::Session& s = raw.session();
    const auto bind = [&](const Value& value) {
      if (value.value.isNull())
        return QVariant(value.type == QLatin1String("integer") ? QMetaType::fromType<qint64>()
                                                               : QMetaType::fromType<QString>());
      if (value.type == QLatin1String("real")) return s.Real(NumberOf<double>(value.value.toString()));
      if (value.type == QLatin1String("integer")) return QVariant(NumberOf<qint64>(value.value.toString()));
      return QVariant(value.value.toString());
    };
    // The vectors' own standard in place of the seeded ones (and their versions): the triggers that
    // keep rows are out of the way for it.
    db::DropTriggers(s, QStringLiteral("clear the seeded rows"));
    for (const char* table : {"row_versions", "certificates", "standards"})
      raw.Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    std::set<std::pair<QString, qint64>> rows;
    for (const Vector& v : vectors) {
      if (v.row) {
        // The row as the version has it: added, or (a later version) changed to it.
        const db::Table& rowTable = TableNamed(v.row->table);
        std::vector<Value> all = v.row->values;
        all.insert(all.end(), v.row->stored.begin(), v.row->stored.end());
        QStringList names;
        QList<QVariant> values;
        for (const Value& value : all) {
          names << value.column;
          values << bind(value);
        }
        values << v.row->id;
        if (rows.insert({v.row->table, v.row->id}).second) {
          names << rowTable.key();
          QStringList marks;
          for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
          s.Run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(v.row->table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                values, QStringLiteral("keep the vectors' rows"));
        } else {
          s.Run(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                    .arg(v.row->table, names.join(QStringLiteral(" = ?, ")), rowTable.key()),
                values, QStringLiteral("change the vectors' rows"));
        }
      }
      const db::Table& table = *ChainedTableOf(v).table;
      QStringList names{table.key()};
      QList<QVariant> values{v.id};
      for (const Value& value : v.values) {
        names << value.column;
        values << bind(value);
      }
      names << QStringLiteral("chain_no") << QStringLiteral("chain_hash");
      values << v.entry << QString::fromLatin1(v.chainHash);
      QStringList marks;
      for (int i = 0; i < names.size(); ++i) marks << QStringLiteral("?");
      s.Run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(v.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values, QStringLiteral("keep the vectors' rows"));
    }
    // The chain's head moved on to the last of them, as saving and issuing move it.
    s.Run(QStringLiteral("UPDATE chain_head SET chain_no = ?, chain_hash = ?"),
          {vectors.back().entry, QString::fromLatin1(vectors.back().chainHash)}, QStringLiteral("move the head"));
  }
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  EXPECT_EQ(audit.entries, qint64(vectors.size()));
}

// A text that is not valid UTF-16 (a lone surrogate) has no UTF-8 of its own: a column's text is
// kept with "?" in its place and a field text inside the JSON with U+FFFD, the bytes its digest
// was made of, so that the record audits as intact and reads back as kept.
TEST_P(CanonicalVectorsKept, ATextThatIsNoValidUtf16KeepsTheBytesItsDigestWasMadeOf) {
  const auto database = db::Database::open(scratch_->location());
  record::VerificationRecord r = dbtest::SampleRecord(1);
  r.serial = QStringLiteral("S-") + QChar(0xD800) + QStringLiteral("1");
  r.fields.insert(QStringLiteral("Edit1"), QStringLiteral("1") + QChar(0xDC00));
  r.savedAt = QDateTime::currentDateTimeUtc();
  const db::Cells cells = db::RecordCells(r);
  const std::vector<const db::Column*> columns = db::ValueColumns(db::RecordsTable());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (std::string(columns[i]->name) == "serial") {
      EXPECT_EQ(cells[i].utf8, QByteArray("S-?1"));
    } else if (std::string(columns[i]->name) == "fields") {
      EXPECT_TRUE(cells[i].utf8.contains(QByteArray("\"Edit1\":\"1\xEF\xBF\xBD\""))) << cells[i].utf8.toStdString();
    }
  }
  const qint64 id = db::SaveRecord(*database, r);
  const db::AuditResult audit = db::Audit(*database);
  EXPECT_TRUE(audit.intact) << audit.problem.toStdString();
  const std::optional<record::VerificationRecord> kept = db::ReadRecord(*database, id);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->serial, QStringLiteral("S-?1"));
  EXPECT_EQ(kept->fields.value(QStringLiteral("Edit1")), QStringLiteral("1") + QChar(0xFFFD));
}

INSTANTIATE_TEST_SUITE_P(db, CanonicalVectorsKept, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& p) {
                           return dbtest::BackendName(p.param);
                         });

}  // namespace
