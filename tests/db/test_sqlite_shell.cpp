// SQL typed by hand in a plain sqlite3 shell (its default settings: no foreign keys, no recursive
// triggers) against a real database file of the program's, with rows in every table. Every unique
// constraint and index the file itself reports, and every table's key, is met by REPLACE, INSERT OR
// REPLACE, an upsert and UPDATE OR REPLACE; every kept table by UPDATE and DELETE. Each statement is
// refused by the program's triggers and the file's rows stay byte for byte what they were.
#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <map>
#include <set>

#include "db/Documents.h"
#include "db/Equipment.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "db/Station.h"
#include "db/Tables.h"
#include "laboratory/Roster.h"
#include "laboratory/Settings.h"
#include "tests/support/Database.h"

namespace {

struct Shell {
  int status = -1;
  QString out;
  QString err;
};

// One run of the sqlite3 shell on the file with sql as its command.
Shell Sqlite3(const QString& file, const QString& sql) {
  QProcess process;
  process.start(QStringLiteral(VESTREL_SQLITE3_SHELL), {QStringLiteral("-batch"), file, sql});
  EXPECT_TRUE(process.waitForFinished(30000)) << sql.toStdString();
  return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
          QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QStringList Lines(const QString& text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// Every table's rows as the shell prints them, in key order.
QString Contents(const QString& file) {
  QString all;
  for (const QString& table : Lines(Sqlite3(file, QStringLiteral(
                                                      "SELECT name FROM sqlite_master WHERE type = 'table' "
                                                      "AND name NOT LIKE 'sqlite_%' AND sql NOT LIKE "
                                                      "'CREATE VIRTUAL%' AND name NOT LIKE '%_search_%' ORDER BY name"))
                                           .out)) {
    all += table + QLatin1Char('\n');
    all += Sqlite3(file, QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table)).out;
  }
  return all;
}

// The sets of columns no two rows of a table may share, as the file reports them: the INTEGER
// PRIMARY KEY and every unique index (those of UNIQUE columns included).
std::vector<QStringList> UniqueSetsOf(const QString& file, const QString& table) {
  std::vector<QStringList> sets;
  for (const QString& line : Lines(Sqlite3(file, QStringLiteral("SELECT name FROM pragma_table_info('%1') "
                                                                "WHERE pk = 1 AND type = 'INTEGER'")
                                                     .arg(table))
                                       .out))
    sets.push_back({line});
  for (const QString& index : Lines(Sqlite3(file, QStringLiteral("SELECT name FROM pragma_index_list('%1') "
                                                                 "WHERE \"unique\" = 1 ORDER BY name")
                                                      .arg(table))
                                        .out))
    sets.push_back(Lines(Sqlite3(file, QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno")
                                           .arg(index))
                             .out));
  return sets;
}

TEST(dbSqliteShell, NoCollisionTypedByHandRemovesOrChangesARow) {
  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("lab.sqlite"));
  {
    // Two rows at least in every table, so that a row can collide with another.
    const auto database = db::Database::open(db::ParseLocation(file));
    QList<qint64> records;
    for (int n = 1; n <= 4; ++n) records << db::SaveRecord(*database, dbtest::SampleRecord(n));
    db::VoidRecord(*database, records[3], QStringLiteral("重复"), QStringLiteral("王工"));
    db::VoidRecord(*database, records[2], QStringLiteral("抄错"), QStringLiteral("王工"));
    for (const char* serial : {"B-1", "B-2"}) {
      db::EquipmentItem item;
      item.kind = QStringLiteral("bath");
      item.name = QStringLiteral("恒温槽");
      item.serial = QString::fromLatin1(serial);
      item.certificateNumber = QStringLiteral("C-1");
      item.due = QDate(2030, 1, 1);
      db::AddEquipment(*database, item);
    }
    db::Document draft = dbtest::NoticeDraft(records[0], QDate(2026, 5, 1));
    const auto number = [](int year, qint64 sequence) { return QStringLiteral("N%1-%2").arg(year).arg(sequence); };
    const db::Document first = db::IssueDocument(*database, draft, number);
    draft.replaces = first.id;
    const db::Document second = db::IssueDocument(*database, draft, number, QStringLiteral("更正"));
    draft.replaces = second.id;
    db::IssueDocument(*database, draft, number, QStringLiteral("再更正"));
    // Two prints of a document: the original and a copy.
    for (const char* kind : {db::kPdfPrint, db::kPaperPrint})
      db::KeepPrint(*database, first.id, QString::fromLatin1(kind), QStringLiteral("STATION-1"), [](int) {});
    // The laboratory's kept tables, two rows each.
    db::SetLaboratorySetting(*database, laboratory::Setting::LaboratoryName, QStringLiteral("温度室"),
                             QStringLiteral("主任"));
    db::SetLaboratorySetting(*database, laboratory::Setting::LaboratoryName, QStringLiteral("温度实验室"),
                             QStringLiteral("主任"));
    for (const char* name : {"张伟", "李娜"}) {
      laboratory::Signatory signatory;
      signatory.name = QString::fromUtf8(name);
      signatory.verifier = true;
      db::EnterSignatory(*database, signatory, QStringLiteral("主任"));
    }
    for (const char* name : {"二等铂电阻温度计标准装置", "工作用铂电阻温度计标准装置"}) {
      db::StandardSet set;
      set.name = QString::fromUtf8(name);
      db::EnterStandardSet(*database, set, QStringLiteral("主任"));
      db::AssignStandardToSet(*database, QStringLiteral("7056"), set.name, QStringLiteral("主任"));
    }
    for (const char* name : {"scanner-a", "scanner-b"})
      db::SaveInstrumentProfile(*database, QString::fromLatin1(name), QByteArray("{\"name\": \"x\"}"));
    for (int s = 0; s < 2; ++s) {
      const qint64 session = db::AddStationSession(*database, QStringLiteral("{\"plan\":1}"), QStringLiteral("{}"),
                                                   QStringLiteral("王工"));
      for (int n = 1; n <= 2; ++n) {
        db::StationReadingRow reading;
        reading.number = n;
        reading.takenAt = QDateTime::currentDateTimeUtc();
        reading.channel = QStringLiteral("3");
        reading.reading = 1;
        reading.role = QStringLiteral("thermometer");
        reading.value = 100.0123 + n;
        reading.reply = QStringLiteral("+1.000123E+02");
        db::AddStationReading(*database, session, reading);
      }
    }
  }
  std::set<QString> kept;
  for (const db::Table* table : db::Tables())
    if (table->kept) kept.insert(QString::fromLatin1(table->name));
  const QString before = Contents(file);

  int typed = 0;
  std::set<QString> covered;
  for (const db::Table* described : db::Tables()) {
    const QString table = QString::fromLatin1(described->name);
    const std::vector<QStringList> sets = UniqueSetsOf(file, table);
    const int rows = Sqlite3(file, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).out.trimmed().toInt();
    QStringList columns = Lines(Sqlite3(file, QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)).out);
    for (const QStringList& set : sets) {
      SCOPED_TRACE((table + QLatin1Char(' ') + set.join(QLatin1Char(','))).toStdString());
      ASSERT_FALSE(set.isEmpty());
      ASSERT_GE(rows, 1) << "no row to collide with";
      // A copy of a row that holds the set, every other unique column given a value no row has,
      // so that the copy collides on this set alone.
      QStringList fresh;
      for (const QStringList& other : sets)
        for (const QString& column : other)
          if (!set.contains(column))
            fresh << QStringLiteral("%1 = CASE typeof(%1) WHEN 'integer' THEN %1 + 1000000 WHEN 'text' THEN "
                                    "%1 || '+' ELSE %1 END")
                         .arg(column);
      QStringList held;
      for (const QString& column : set) held << column + QStringLiteral(" IS NOT NULL");
      QString copy = QStringLiteral("CREATE TEMP TABLE c AS SELECT * FROM %1 WHERE %2 ORDER BY rowid LIMIT 1; ")
                         .arg(table, held.join(QStringLiteral(" AND ")));
      if (!fresh.isEmpty()) copy += QStringLiteral("UPDATE c SET %1; ").arg(fresh.join(QStringLiteral(", ")));
      QStringList setTo;
      for (const QString& column : columns)
        if (!set.contains(column)) setTo << QStringLiteral("%1 = excluded.%1").arg(column);
      QStringList statements = {
          copy + QStringLiteral("REPLACE INTO %1 SELECT * FROM c").arg(table),
          copy + QStringLiteral("INSERT OR REPLACE INTO %1 SELECT * FROM c").arg(table),
          copy + QStringLiteral("INSERT INTO %1 SELECT * FROM c WHERE true ON CONFLICT DO UPDATE SET %2")
                     .arg(table, setTo.isEmpty() ? set.front() + QStringLiteral(" = excluded.") + set.front()
                                                 : setTo.join(QStringLiteral(", "))),
      };
      if (rows >= 2) {
        // Another row made to hold this set's values: the row that had them would be deleted.
        statements << QStringLiteral("UPDATE OR REPLACE %1 SET (%2) = (SELECT %2 FROM %1 WHERE %3 ORDER BY rowid "
                                     "LIMIT 1) WHERE rowid = (SELECT MAX(rowid) FROM %1)")
                          .arg(table, set.join(QStringLiteral(", ")), held.join(QStringLiteral(" AND ")));
      }
      for (const QString& sql : statements) {
        const Shell shell = Sqlite3(file, sql);
        EXPECT_NE(shell.status, 0) << "went through: " << sql.toStdString();
        EXPECT_TRUE(shell.err.contains(QStringLiteral("never"))) << sql.toStdString() << ": " << shell.err.toStdString();
        ++typed;
      }
      covered.insert(table);
    }
    if (kept.count(table)) {
      for (const QString& sql : {QStringLiteral("DELETE FROM %1").arg(table),
                                 QStringLiteral("UPDATE %1 SET %2 = %2").arg(table, columns.back()),
                                 QStringLiteral("UPDATE OR REPLACE %1 SET %2 = %2").arg(table, columns.front())}) {
        const Shell shell = Sqlite3(file, sql);
        EXPECT_NE(shell.status, 0) << "went through: " << sql.toStdString();
        EXPECT_TRUE(shell.err.contains(QStringLiteral("never"))) << sql.toStdString() << ": " << shell.err.toStdString();
      }
    }
  }
  // Every table with a key was met, the kept ones among them.
  for (const db::Table* described : db::Tables()) {
    if (!described->key().isEmpty()) {
      EXPECT_TRUE(covered.count(QString::fromLatin1(described->name))) << described->name;
    }
  }
  EXPECT_GT(typed, 0);
  EXPECT_EQ(Contents(file), before);
}

}  // namespace
