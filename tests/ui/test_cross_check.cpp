// The same thermometers through the window and through vestrel-cli: a few thousand seeded random
// rows (every sensor, class and standard, readings across and beyond each class's range, texts that
// are not numbers, measured Rtp values) must give the same texts, the same maths reports and the same
// error box in both. And one verification kept by both programs in one database: the same record.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest/QTest>
#include <map>

#include <iostream>

#include "csv/CsvReader.h"
#include "db/Chain.h"
#include "db/Database.h"
#include "records/SaveRecordDialog.h"
#include "platform/Platform.h"
#include "tests/cli/RandomRows.h"
#include "tests/ui/WindowFixture.h"

namespace {

// The command line's result columns and the window's fields they show.
const std::pair<const char*, const char*> kColumns[] = {
    {"valid_range", "Edit7"},           {"bath_deviation_0", "Edit10"},    {"bath_deviation_100", "Edit9"},
    {"bath_deviation_t", "Edit8"},      {"corrected_resistance_0", "Edit11"},
    {"corrected_resistance_100", "Edit12"}, {"corrected_resistance_t", "Edit13"},
    {"point_deviation_0", "Edit20"},    {"point_deviation_100", "Edit21"}, {"point_deviation_t", "Edit22"},
    {"table5_tolerance_0", "Edit14"},   {"table5_tolerance_100", "Edit15"}, {"table5_verdict_0", "Edit17"},
    {"table5_verdict_100", "Edit18"},   {"table1_deviation_0", "Edit23"},  {"table1_deviation_100", "Edit24"},
    {"table1_deviation_t", "Edit25"},   {"table1_tolerance_0", "Edit26"},  {"table1_tolerance_100", "Edit27"},
    {"table1_tolerance_t", "Edit28"},   {"table1_verdict_0", "Edit29"},    {"table1_verdict_100", "Edit30"},
    {"table1_verdict_t", "Edit31"},     {"alpha", "Edit32"},               {"delta_alpha", "Edit19"},
    {"alpha_max", "Edit33"},            {"alpha_min", "Edit16"},           {"alpha_verdict", "Edit34"},
};

class CrossCheck : public WindowTest {
 protected:
  // Puts one row into the window as an operator would and presses "运算"; false when the window's
  // lists cannot show the row's sensor, class or standard.
  bool runInWindow(const testrows::Row& row) {
    for (const auto& [column, field] : kColumns) setText(field, QString());
    auto* sensor = find<QComboBox>("ComboBox1");
    auto* cls = find<QComboBox>("ComboBox2");
    auto* standard = find<QComboBox>("ComboBox3");
    const int s = sensor->findText(QString::fromStdString(row.sensor), Qt::MatchExactly);
    const int c = cls->findText(QString::fromStdString(row.cls), Qt::MatchExactly);
    const int d = standard->findText(QString::fromStdString(row.standard), Qt::MatchExactly);
    if (s < 0 || c < 0 || d < 0) return false;
    sensor->setCurrentIndex(s);
    cls->setCurrentIndex(c);
    standard->setCurrentIndex(d);
    emit standard->activated(d);
    setText("Edit1", QString::fromStdString(row.rs0));
    setText("Edit2", QString::fromStdString(row.ri0));
    setText("Edit3", QString::fromStdString(row.rs100));
    setText("Edit4", QString::fromStdString(row.ri100));
    setText("Edit5", QString::fromStdString(row.rst));
    setText("Edit6", QString::fromStdString(row.rit));
    setText("Edit35", row.t.empty() ? QStringLiteral("120") : QString::fromStdString(row.t));
    find<QCheckBox>("CheckBox1")->setChecked(!row.rtp.empty());
    if (!row.rtp.empty()) setText("Edit109", QString::fromStdString(row.rtp));
    errors.clear();
    mathErrors.clear();
    click("Button1");
    return true;
  }
};

TEST_F(CrossCheck, WindowAndCommandLineGiveTheSameTexts) {
  const std::size_t count = qEnvironmentVariableIntValue("VESTREL_CROSS_ROWS") > 0
                                ? static_cast<std::size_t>(qEnvironmentVariableIntValue("VESTREL_CROSS_ROWS"))
                                : 3000;
  testrows::RandomRows generator(20261216);
  const std::vector<testrows::Row> rows = generator.take(count);

  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString input = folder.filePath("rows.csv");
  {
    QFile file(input);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string text = testrows::RandomRows::Csv(rows);
    file.write(text.data(), static_cast<qint64>(text.size()));
  }
  QProcess cli;
  cli.start(QStringLiteral(VESTREL_CLI), {"verify", input});
  ASSERT_TRUE(cli.waitForFinished(300000));
  const std::vector<csv::Record> output = csv::ReadAll(cli.readAllStandardOutput().toStdString());
  ASSERT_EQ(output.size(), rows.size() + 1) << cli.readAllStandardError().toStdString();
  std::map<std::string, std::size_t> column;
  for (std::size_t i = 0; i < output[0].size(); ++i) column[output[0][i]] = i;
  for (const char* name : {"error", "reports", "serial"}) ASSERT_TRUE(column.count(name)) << name;

  std::size_t compared = 0, failed = 0, unlisted = 0, mismatches = 0;
  for (std::size_t i = 0; i < rows.size() && mismatches < 20; ++i) {
    const csv::Record& line = output[i + 1];
    ASSERT_EQ(line[column["serial"]], rows[i].serial) << "the rows keep their order";
    if (!runInWindow(rows[i])) {
      // A sensor, class or standard the window's lists do not offer: the command line refuses it.
      EXPECT_FALSE(line[column["error"]].empty()) << rows[i].serial;
      ++unlisted;
      continue;
    }
    ++compared;
    QStringList differences;
    for (const auto& [name, field] : kColumns) {
      const QString cell = QString::fromStdString(line[column[name]]);
      if (cell != text(field)) differences << QStringLiteral("%1 cli '%2' window '%3'").arg(name, cell, text(field));
    }
    const QString box = errors.isEmpty() ? QString() : platform::ErrorBoxText(errors.front());
    if (QString::fromStdString(line[column["error"]]) != box)
      differences << QStringLiteral("error cli '%1' window '%2'").arg(QString::fromStdString(line[column["error"]]), box);
    if (QString::fromStdString(line[column["reports"]]) != mathErrors.join(QStringLiteral("; ")))
      differences << QStringLiteral("reports cli '%1' window '%2'")
                         .arg(QString::fromStdString(line[column["reports"]]), mathErrors.join("; "));
    failed += !errors.isEmpty();
    if (!differences.isEmpty()) {
      ++mismatches;
      ADD_FAILURE() << rows[i].serial << ": " << differences.join(" | ").toStdString();
    }
  }
  std::cout << compared << " rows compared (" << failed << " ended by an error box), " << unlisted
            << " refused by the command line for a choice the window does not offer" << std::endl;
  // The generator must reach both kinds of row, or the comparison proves little.
  EXPECT_GT(failed, compared / 50);
  EXPECT_LT(failed, compared / 2);
}

}  // namespace

namespace {

// The stored rows of the records table, every column by name, in the order they were kept.
std::vector<std::map<QString, QVariant>> StoredRows(const QString& file) {
  std::vector<std::map<QString, QVariant>> rows;
  const QString name = QStringLiteral("stored-rows");
  {
    QSqlDatabase raw = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    raw.setDatabaseName(file);
    raw.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    if (!raw.open()) ADD_FAILURE() << raw.lastError().text().toStdString();
    QSqlQuery query(raw);
    if (!query.prepare(QStringLiteral("SELECT * FROM records ORDER BY id")) || !query.exec())
      ADD_FAILURE() << query.lastError().text().toStdString();
    while (query.next()) {
      std::map<QString, QVariant> row;
      const QSqlRecord columns = query.record();
      for (int i = 0; i < columns.count(); ++i) row[columns.fieldName(i)] = query.value(i);
      rows.push_back(std::move(row));
    }
  }
  QSqlDatabase::removeDatabase(name);
  return rows;
}

// The window and vestrel-cli keep the same verification as the same record: the inputs typed in the
// window and given to the command line in a batch file, standard 7056, its certificate's Rtp. Every
// stored column is the same but the record's number, the saved time, the station, the operator and
// the record's place in the chain.
TEST_F(CrossCheck, TheWindowAndTheCommandLineKeepTheSameRecord) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("lab.sqlite"));
  std::shared_ptr<db::Database> database = db::Database::open(db::ParseLocation(file));
  form->useDatabase(database);
  QStringList messages;
  form->setMessageBox([&](const QString& message) { messages << message; });
  form->setSaveDetails([](records::SaveRecordDialog& dialog) {
    dialog.setSerial(QStringLiteral("X-2026-07"));
    dialog.setOperatorName(QStringLiteral("张工"));
    return true;
  });

  const std::pair<const char*, const char*> inputs[] = {
      {"Edit1", "25.9471"}, {"Edit2", "100.0405"}, {"Edit3", "36.1372"},
      {"Edit4", "138.5411"}, {"Edit5", "37.6581"}, {"Edit6", "146.2912"}, {"Edit35", "120"}};
  auto* sensor = find<QComboBox>("ComboBox1");
  auto* cls = find<QComboBox>("ComboBox2");
  auto* standard = find<QComboBox>("ComboBox3");
  sensor->setCurrentIndex(sensor->findText("Pt100"));
  cls->setCurrentIndex(cls->findText("A"));
  const int index = standard->findText("7056");
  ASSERT_GE(index, 0);
  standard->setCurrentIndex(index);
  emit standard->activated(index);
  find<QCheckBox>("CheckBox1")->setChecked(false);
  for (const auto& [field, value] : inputs) {
    QLineEdit* edit = find(field);
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(value));
    ASSERT_EQ(edit->text(), QString::fromLatin1(value));
  }
  click("Button1");
  ASSERT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
  form->saveRecord();
  ASSERT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  ASSERT_EQ(form->lastRecordId(), 1);

  const QString batch = folder.filePath(QStringLiteral("one.csv"));
  {
    QFile out(batch);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    QByteArray text = "serial,sensor,class,standard,rtp,rs0,ri0,rs100,ri100,rst,rit,t\nX-2026-07,Pt100,A,7056,";
    for (const auto& [field, value] : inputs) text += QByteArray(",") + value;
    out.write(text + "\n");
  }
  QProcess cli;
  cli.start(QStringLiteral(VESTREL_CLI), {"verify", batch, "--database", file, "--save", "--operator", "李工",
                                          "-o", folder.filePath(QStringLiteral("out.csv"))});
  ASSERT_TRUE(cli.waitForFinished(120000));
  ASSERT_EQ(cli.exitStatus(), QProcess::NormalExit);
  ASSERT_LE(cli.exitCode(), 1) << cli.readAllStandardError().toStdString();

  const auto rows = StoredRows(file);
  ASSERT_EQ(rows.size(), 2u);
  const auto& window = rows[0];
  const auto& commandLine = rows[1];
  const QStringList ownToEach{"id", "saved_at", "station", "operator_name", "chain_no", "chain_hash"};
  for (const auto& [column, value] : window) {
    if (ownToEach.contains(column)) continue;
    const QVariant other = commandLine.at(column);
    if (column == "fields") {
      // Named field by field, for a readable difference.
      const QJsonObject a = QJsonDocument::fromJson(value.toString().toUtf8()).object();
      const QJsonObject b = QJsonDocument::fromJson(other.toString().toUtf8()).object();
      for (const QString& key : a.keys() + b.keys())
        EXPECT_EQ(a.value(key).toString(QStringLiteral("(none)")), b.value(key).toString(QStringLiteral("(none)")))
            << "field " << key.toStdString() << ": window, then command line";
    }
    EXPECT_EQ(value.isNull(), other.isNull()) << column.toStdString();
    EXPECT_EQ(value.toString(), other.toString()) << column.toStdString() << ": window, then command line";
  }
  EXPECT_EQ(window.at("serial").toString(), "X-2026-07");
  EXPECT_EQ(window.at("operator_name").toString(), "张工");
  EXPECT_EQ(commandLine.at("operator_name").toString(), "李工");
  EXPECT_TRUE(db::Audit(*database).intact);
  form->useDatabase(nullptr);
}

}  // namespace
