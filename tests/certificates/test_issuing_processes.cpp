// vestrel-cli certificate as stations and scripts run it: real processes on a real SQLite file and
// on the PostgreSQL server of scripts/with-postgres.sh; four stations issuing at once, the exit
// statuses and messages, the register as CSV and JSON lines, PDFs read back, corrections, a PDF
// that cannot be written, the station's settings, and the audit over documents.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "csv/CsvReader.h"
#include "db/Database.h"
#include "db/Documents.h"
#include "db/Laboratory.h"
#include "db/Records.h"
#include "tests/support/Database.h"
#include "tests/report/PdfTools.h"
#include "tests/xlsx/ReadSheet.h"

namespace db {
void PrintTo(Backend backend, std::ostream* out) { *out << dbtest::BackendName(backend); }
}  // namespace db

namespace {

using db::Backend;

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The year of documents issued today, and a number of the default pattern.
int ThisYear() { return QDate::currentDate().year(); }
QString DefaultNumber(qint64 sequence) {
  return QStringLiteral("%1-%2").arg(ThisYear()).arg(sequence, 5, 10, QLatin1Char('0'));
}

class IssuingProcesses : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::PostgreSQL && !dbtest::PostgresServer()) GTEST_SKIP() << dbtest::kNoServer;
    ASSERT_TRUE(home_.isValid());
    scratch_ = std::make_unique<dbtest::Scratch>(GetParam());
    database_ = db::Database::open(scratch_->location());
    location_ = GetParam() == Backend::SQLite ? scratch_->location().file
                                              : QStringLiteral("postgresql://") + scratch_->location().display();
  }

  // A record as the window keeps it that may be issued; passing or failing by its stored verdicts.
  qint64 Save(int n, bool passed = true) { return db::SaveRecord(*database_, dbtest::IssuableRecord(n, passed)); }

  // The program with the station's settings of this test (none unless it writes them).
  QProcess* Start(const QStringList& arguments) {
    auto* process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral("config")));
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(VESTREL_CLI), arguments);
    return process;
  }
  static Result Finish(QProcess* process) {
    Result r;
    EXPECT_TRUE(process->waitForFinished(300000));
    r.status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    r.out = process->readAllStandardOutput().toStdString();
    r.err = process->readAllStandardError().toStdString();
    delete process;
    return r;
  }
  Result Cli(const QStringList& arguments) { return Finish(Start(arguments)); }

  QStringList Names() const {
    return {"--verifier", "张伟", "--checker", "李娜", "--approver", "王强"};
  }
  Result Issue(const QStringList& records, const QString& folder, const QStringList& more = {}) {
    return Cli(QStringList{"certificate", "issue"} + records + QStringList{"--database", location_, "-o", folder} +
               Names() + more);
  }

  QString Folder(const QString& name) {
    const QString path = home_.filePath(name);
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
  }

  QTemporaryDir home_;
  std::unique_ptr<dbtest::Scratch> scratch_;
  std::unique_ptr<db::Database> database_;
  QString location_;
};

// Four stations issue at once from records of their own, one document a transaction: the numbers
// of the year are 1 … N with no gap and no repeat, every record has exactly one, every PDF is
// there, and the chain is intact.
TEST_P(IssuingProcesses, FourStationsAtOnceGetEveryNumberOnce) {
  constexpr int kStations = 4, kEach = 6;
  std::vector<QStringList> records(kStations);
  QSet<qint64> all;
  for (int i = 0; i < kStations * kEach; ++i) {
    const qint64 id = Save(i, i % 3 != 0);
    records[static_cast<std::size_t>(i % kStations)] << QString::number(id);
    all.insert(id);
  }
  std::vector<QProcess*> stations;
  for (int s = 0; s < kStations; ++s)
    stations.push_back(Start(QStringList{"certificate", "issue"} + records[static_cast<std::size_t>(s)] +
                             QStringList{"--database", location_, "-o", Folder(QStringLiteral("station%1").arg(s))} +
                             Names()));
  for (QProcess* station : stations) {
    const Result r = Finish(station);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(QString::fromStdString(r.out).count(QLatin1Char('\n')), kEach) << r.out;
  }

  const QList<db::RegisterEntry> entries = db::ReadRegister(*database_);
  ASSERT_EQ(entries.size(), kStations * kEach);
  QList<qint64> sequences;
  QSet<QString> numbers;
  QSet<qint64> issuedFrom;
  for (const db::RegisterEntry& e : entries) {
    EXPECT_EQ(e.document.year, ThisYear());
    sequences << e.document.sequence;
    numbers.insert(e.document.number);
    issuedFrom.insert(e.document.recordId);
    EXPECT_EQ(e.document.number, DefaultNumber(e.document.sequence));
    int found = 0;
    for (int s = 0; s < kStations; ++s)
      found += QFile::exists(QDir(home_.filePath(QStringLiteral("station%1").arg(s)))
                                 .filePath(e.document.number + QStringLiteral(".pdf")));
    EXPECT_EQ(found, 1) << e.document.number.toStdString();
  }
  std::sort(sequences.begin(), sequences.end());
  QList<qint64> expected;
  for (qint64 n = 1; n <= kStations * kEach; ++n) expected << n;
  EXPECT_EQ(sequences, expected);
  EXPECT_EQ(numbers.size(), kStations * kEach);
  EXPECT_EQ(issuedFrom, all);

  const Result audit = Cli({"audit", "--database", location_});
  EXPECT_EQ(audit.status, 0) << audit.err;
  EXPECT_NE(audit.out.find("is intact"), std::string::npos) << audit.out;
}

// What a script meets: refusals that issue and write nothing, the documents and their PDFs, the
// register in both formats, a correction, PDFs written again.
TEST_P(IssuingProcesses, IssueListCorrectAndWriteAgain) {
  const qint64 passed = Save(1);
  const qint64 failed = Save(2, false);
  const qint64 voided = Save(3);
  db::VoidRecord(*database_, voided, QStringLiteral("重做"), QStringLiteral("李娜"));
  const QString out = Folder(QStringLiteral("out"));
  const QString one = QString::number(passed), two = QString::number(failed);

  struct Refused {
    const char* what;
    QStringList arguments;
    const char* says;
  };
  const std::vector<Refused> refused = {
      // The verifier and the checker are the record's (张伟, 李娜).
      {"a checker who is not the record's",
       QStringList{"certificate", "issue", one, "--database", location_, "-o", out, "--verifier", "张伟", "--checker",
                   "张伟", "--approver", "王强"},
       "the record's checker 李娜, not 张伟"},
      {"a verifier who is not the record's",
       QStringList{"certificate", "issue", one, "--database", location_, "-o", out, "--verifier", " 王丽 ",
                   "--approver", "王强"},
       "the record's operator 张伟, not 王丽"},
      {"an approver who is the verifier",
       QStringList{"certificate", "issue", one, "--database", location_, "-o", out, "--approver", "张伟"},
       "the approver (批准人) 张伟 must be another person"},
      {"items changed without a correction",
       QStringList{"certificate", "issue", one, "--database", location_, "-o", out, "--changed", "serial"} + Names(),
       "--changed names what a correction"},
      {"no approver",
       QStringList{"certificate", "issue", one, "--database", location_, "-o", out, "--verifier", "张伟", "--checker",
                   "李娜"},
       "--approver"},
      {"no such record", QStringList{"certificate", "issue", one, "9999", "--database", location_, "-o", out} + Names(),
       "no record 9999"},
      {"a void record", QStringList{"certificate", "issue", one, QString::number(voided), "--database", location_, "-o", out} + Names(),
       "is void"},
      {"a record twice", QStringList{"certificate", "issue", one, one, "--database", location_, "-o", out} + Names(),
       "named twice"},
      {"no record at all", QStringList{"certificate", "issue", "--database", location_, "-o", out} + Names(),
       "numbers of the records"},
      {"an output that is no folder",
       QStringList{"certificate", "issue", one, "--database", location_, "-o", home_.filePath("none")} + Names(),
       "no folder"},
      {"a correction without a reason",
       QStringList{"certificate", "issue", one, "--database", location_, "-o", out, "--replaces", "x"} + Names(),
       "--reason"},
      {"the batch's options", QStringList{"certificate", "issue", one, "--database", location_, "--jobs", "2"} + Names(),
       "--jobs"},
      {"names with verify", QStringList{"verify", "-", "--verifier", "张伟"}, "certificate only"},
      {"an unknown word", QStringList{"certificate", "sign", one, "--database", location_}, "issue, list or pdf"},
  };
  for (const Refused& r : refused) {
    const Result result = Cli(r.arguments);
    EXPECT_EQ(result.status, 64) << r.what << ": " << result.err;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << r.what << ": " << result.err;
  }
  EXPECT_TRUE(db::ReadRegister(*database_).isEmpty());
  EXPECT_TRUE(QDir(out).isEmpty());

  // Both records: a certificate and a notice, each with its PDF.
  Result r = Issue({one, two}, out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, QStringLiteral("certificate %1 from record %2: %3\nnotice %4 from record %5: %6\n")
                       .arg(DefaultNumber(1), one, QDir(out).filePath(DefaultNumber(1) + ".pdf"), DefaultNumber(2), two,
                            QDir(out).filePath(DefaultNumber(2) + ".pdf"))
                       .toStdString());
  const QString certificate = pdftest::CompactText(QDir(out).filePath(DefaultNumber(1) + ".pdf"));
  for (const QString& shown : {QStringLiteral("检定证书"), DefaultNumber(1), QStringLiteral("张伟"),
                               QStringLiteral("李娜"), QStringLiteral("王强"), QStringLiteral("有效期至：")})
    EXPECT_TRUE(certificate.contains(shown)) << shown.toStdString();
  const QString notice = pdftest::CompactText(QDir(out).filePath(DefaultNumber(2) + ".pdf"));
  EXPECT_TRUE(notice.contains(QStringLiteral("检定结果通知书")));
  EXPECT_TRUE(notice.contains(QStringLiteral("不合格项目")));

  // A record with a document in force gets no second one.
  r = Issue({one}, out);
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("in force already"), std::string::npos) << r.err;

  // A correction from the same record replaces the certificate.
  r = Issue({one}, out, {"--replaces", DefaultNumber(1), "--reason", "批准人签名有误"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Issue({one}, out, {"--replaces", DefaultNumber(1), "--reason", "again"});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("superseded already"), std::string::npos) << r.err;

  // The register: CSV with the column "number", and JSON lines.
  r = Cli({"certificate", "list", "--database", location_});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<csv::Record> rows = csv::ReadAll(r.out);
  ASSERT_EQ(rows.size(), 4u);
  const csv::Record& header = rows[0];
  const auto column = [&](const char* name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  ASSERT_LT(column("number"), header.size());
  EXPECT_EQ(rows[1][column("number")], DefaultNumber(1).toStdString());
  EXPECT_EQ(rows[1][column("kind")], "certificate");
  EXPECT_EQ(rows[1][column("superseded")], "1");
  EXPECT_EQ(rows[1][column("superseded_by")], DefaultNumber(3).toStdString());
  EXPECT_EQ(rows[2][column("kind")], "notice");
  EXPECT_EQ(rows[2][column("valid_until")], "");
  EXPECT_EQ(rows[3][column("replaces")], DefaultNumber(1).toStdString());
  EXPECT_EQ(rows[3][column("supersede_reason")], "");
  r = Cli({"certificate", "list", "--database", location_, "--format", "jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  const QStringList lines = QString::fromStdString(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 3);
  const QJsonObject first = QJsonDocument::fromJson(lines[0].toUtf8()).object();
  EXPECT_EQ(first.value("number").toString(), DefaultNumber(1));
  EXPECT_EQ(first.value("supersede_reason").toString(), "批准人签名有误");
  EXPECT_EQ(first.value("serial").toString(), db::ReadRecord(*database_, passed)->serial);
  EXPECT_EQ(Cli({"certificate", "list", "--database", location_, "--format", "xlsx"}).status, 64);

  // The PDFs again, into another folder; the superseded one with its mark.
  const QString again = Folder(QStringLiteral("again"));
  r = Cli({"certificate", "pdf", DefaultNumber(1), "--database", location_, "-o", again});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(pdftest::CompactText(QDir(again).filePath(DefaultNumber(1) + ".pdf")).contains(QStringLiteral("已被替代")));
  r = Cli({"certificate", "pdf", DefaultNumber(1), "1999-00001", "--database", location_, "-o", again});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("no document 1999-00001"), std::string::npos) << r.err;
}

// A number, once given, stays with its document when its PDF cannot be written afterwards: the
// program says so (74) and the PDF can be written again.
TEST_P(IssuingProcesses, ANumberStaysWithItsDocumentWhenThePdfFails) {
  const qint64 id = Save(1);
  const QString out = Folder(QStringLiteral("out"));
  ASSERT_TRUE(QDir(out).mkdir(DefaultNumber(1) + ".pdf"));  // a folder where the file would go
  const Result r = Issue({QString::number(id)}, out);
  EXPECT_EQ(r.status, 74);
  EXPECT_NE(r.err.find("stay issued: " + DefaultNumber(1).toStdString()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("certificate pdf"), std::string::npos) << r.err;
  // The system's reason, and nothing of Qt's own words.
  EXPECT_NE(r.err.find("it is a folder"), std::string::npos) << r.err;
  for (const char* words : {"Unknown error", "XDG_RUNTIME_DIR", "QStandardPaths"})
    EXPECT_EQ(r.err.find(words), std::string::npos) << r.err;
  ASSERT_EQ(db::ReadRegister(*database_).size(), 1);
  EXPECT_EQ(db::ReadRegister(*database_).front().document.number, DefaultNumber(1));
  const QString again = Folder(QStringLiteral("again"));
  EXPECT_EQ(Cli({"certificate", "pdf", DefaultNumber(1), "--database", location_, "-o", again}).status, 0);
  EXPECT_TRUE(pdftest::CompactText(QDir(again).filePath(DefaultNumber(1) + ".pdf")).contains(DefaultNumber(1)));

  // A full disk: the system's reason, and no part of the file left there.
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const QString small = Folder(QStringLiteral("small"));
  if (::mount("vestrel-test", small.toLocal8Bit().constData(), "tmpfs", 0, "size=16k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  const Result full = Cli({"certificate", "pdf", DefaultNumber(1), "--database", location_, "-o", small});
  const QStringList left = QDir(small).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  ::umount2(small.toLocal8Bit().constData(), MNT_DETACH);
  EXPECT_EQ(full.status, 74);
  EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
  EXPECT_EQ(full.err.find("Unknown error"), std::string::npos) << full.err;
  EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// The laboratory's settings in its database: prefix, pattern, period, laboratory; a pattern that
// cannot make numbers is a usage error before anything is issued. The station's settings file is
// not read by the command line: a value there changes nothing.
TEST_P(IssuingProcesses, TheLaboratorysSettingsShapeTheDocuments) {
  const QString file = home_.filePath(QStringLiteral("config/Vestrel/Vestrel.conf"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
  {
    QFile conf(file);
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly | QIODevice::Truncate));
    conf.write("[laboratory]\nname=站的名字\n[certificates]\nnumber_prefix=XX\nperiod_months=3\n");
  }
  const auto set = [&](laboratory::Setting setting, const QString& value) {
    db::SetLaboratorySetting(*database_, setting, value, QStringLiteral("主任"));
  };
  set(laboratory::Setting::NumberPattern, QStringLiteral("{seq}"));
  const QString out = Folder(QStringLiteral("out"));
  const QString id = QString::number(Save(1));
  Result r = Issue({id}, out);
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("{year}"), std::string::npos) << r.err;
  EXPECT_TRUE(db::ReadRegister(*database_).isEmpty());

  set(laboratory::Setting::LaboratoryName, QStringLiteral("温州计量所"));
  set(laboratory::Setting::NumberPrefix, QStringLiteral("WZ"));
  set(laboratory::Setting::NumberPattern, QStringLiteral("{year}{seq:03}"));
  set(laboratory::Setting::PeriodMonths, QStringLiteral("6"));
  r = Issue({id}, out);
  ASSERT_EQ(r.status, 0) << r.err;
  const QString number = QStringLiteral("WZ%1").arg(ThisYear()) + QStringLiteral("001");
  const std::optional<db::Document> document = db::ReadDocumentByNumber(*database_, number);
  ASSERT_TRUE(document) << r.out;
  EXPECT_EQ(document->validUntil, db::ReadRecord(*database_, id.toLongLong())->verificationDate.addMonths(6).addDays(-1));
  EXPECT_TRUE(pdftest::CompactText(QDir(out).filePath(number + ".pdf")).contains(QStringLiteral("温州计量所")));
}

// The PDF written at issue is the original; every later one is a copy marked 副本 n, also when two
// stations write the same document at once (never two originals), and it prints the laboratory's
// items kept at issue, whatever lab set changed since.
TEST_P(IssuingProcesses, LaterPdfsAreCopiesWithTheLaboratoryAsItWasAtIssue) {
  db::SetLaboratorySetting(*database_, laboratory::Setting::Telephone, QStringLiteral("0571-88880000"),
                           QStringLiteral("主任"));
  const QString out = Folder(QStringLiteral("out"));
  ASSERT_EQ(Issue({QString::number(Save(1))}, out).status, 0);
  const QString original = pdftest::CompactText(QDir(out).filePath(DefaultNumber(1) + ".pdf"));
  EXPECT_TRUE(original.contains(QStringLiteral("电话：0571-88880000"))) << original.toStdString();
  EXPECT_FALSE(original.contains(QStringLiteral("副本")));

  Result r = Cli({"lab", "set", "laboratory/telephone", "0571-99990000", "--database", location_});
  ASSERT_EQ(r.status, 0) << r.err;
  const QString first = Folder(QStringLiteral("first")), second = Folder(QStringLiteral("second"));
  QProcess* a = Start({"certificate", "pdf", DefaultNumber(1), "--database", location_, "-o", first});
  QProcess* b = Start({"certificate", "pdf", DefaultNumber(1), "--database", location_, "-o", second});
  const Result ra = Finish(a), rb = Finish(b);
  ASSERT_EQ(ra.status, 0) << ra.err;
  ASSERT_EQ(rb.status, 0) << rb.err;
  QSet<QString> marks;
  for (const QString& folder : {first, second}) {
    const QString path = QDir(folder).filePath(DefaultNumber(1) + ".pdf");
    const int pages = pdftest::A4PagesWithEmbeddedFonts(path);
    ASSERT_GE(pages, 2);
    const QString page1 = pdftest::CompactText(path, 1);
    EXPECT_TRUE(page1.contains(QStringLiteral("电话：0571-88880000"))) << page1.toStdString();
    EXPECT_FALSE(page1.contains(QStringLiteral("0571-99990000")));
    const QString mark = page1.contains(QStringLiteral("副本1")) ? QStringLiteral("副本1")
                         : page1.contains(QStringLiteral("副本2")) ? QStringLiteral("副本2")
                                                                    : QString();
    ASSERT_FALSE(mark.isEmpty()) << page1.toStdString();
    for (int page = 2; page <= pages; ++page) EXPECT_TRUE(pdftest::CompactText(path, page).contains(mark)) << page;
    marks.insert(mark);
  }
  EXPECT_EQ(marks, (QSet<QString>{QStringLiteral("副本1"), QStringLiteral("副本2")}));
  const QList<db::DocumentPrint> prints =
      db::ReadPrints(*database_, db::ReadDocumentByNumber(*database_, DefaultNumber(1))->id);
  ASSERT_EQ(prints.size(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(prints[i].copyNumber, i);
  EXPECT_EQ(Cli({"audit", "--database", location_}).status, 0);
}

// The audit covers the documents: a document row changed behind the program's back is named.
TEST_P(IssuingProcesses, TheAuditNamesAChangedDocument) {
  const qint64 id = Save(1);
  ASSERT_EQ(Issue({QString::number(id)}, Folder(QStringLiteral("out"))).status, 0);
  const qint64 document = db::ReadRegister(*database_).front().document.id;
  {
    dbtest::Raw raw(scratch_->location());
    raw.Exec(GetParam() == Backend::SQLite ? QStringLiteral("DROP TRIGGER documents_kept_update")
                                           : QStringLiteral("ALTER TABLE documents DISABLE TRIGGER USER"));
    raw.Exec(QStringLiteral("UPDATE documents SET checker = '张伟'"));
  }
  const Result r = Cli({"audit", "--database", location_});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(QStringLiteral("document %1 (entry %2 of the chain) does not match its hash")
                           .arg(document)
                           .arg(2 + dbtest::RowVersions(scratch_->location()))
                           .toStdString()),
            std::string::npos)
      << r.err;
}

// certificate list takes the register's filters (serial, client, kind, days of issue, in force
// only), each alone and together, and writes CSV, CSV for a spreadsheet (byte-order mark, formula
// guard) and an Excel workbook that keeps serials such as 00123 and 2024-01-05 as texts.
TEST_P(IssuingProcesses, TheListTakesTheRegistersFiltersAndFormats) {
  struct Kept {
    const char* serial;
    const char* client;
    const char* kind;
    QDate issued;
  };
  const Kept kept[] = {
      {"00123", "甲化工厂", db::kCertificateKind, QDate(2025, 3, 1)},
      {"2024-01-05", "乙仪表厂", db::kNoticeKind, QDate(2025, 3, 2)},
      {"PT-77", "=HYPERLINK(\"x\")", db::kCertificateKind, QDate(2025, 3, 3)},
  };
  const db::NumberFormat number = dbtest::TestNumbers(QStringLiteral("L"));
  for (const Kept& k : kept) {
    record::VerificationRecord r = dbtest::SampleRecord(1);
    r.serial = QString::fromUtf8(k.serial);
    r.client = QString::fromUtf8(k.client);
    db::IssueDocument(*database_, dbtest::DocumentDraft(db::SaveRecord(*database_, r), k.kind, k.issued), number);
  }
  // The first certificate corrected by a fourth document from its record, issued on the 4th.
  db::Document correction = *db::ReadDocumentByNumber(*database_, QStringLiteral("L2025-1"));
  correction.replaces = correction.id;
  correction.id = 0;
  correction.issuedOn = QDate(2025, 3, 4);
  correction.issuedAt = QDateTime();
  db::IssueDocument(*database_, correction, number, QStringLiteral("送检单位名称有误"));

  const auto numbers = [](const std::string& csvText) {
    std::vector<std::string> listed;
    const std::vector<csv::Record> rows = csv::ReadAll(csvText);
    for (std::size_t i = 1; i < rows.size(); ++i) listed.push_back(rows[i][0]);
    return listed;
  };
  struct Case {
    QStringList options;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{}, {"L2025-1", "L2025-2", "L2025-3", "L2025-4"}},
      {{"--serial", "0012"}, {"L2025-1", "L2025-4"}},
      {{"--serial", "2024-01"}, {"L2025-2"}},
      {{"--client", "仪表"}, {"L2025-2"}},
      {{"--client", "hyperlink"}, {"L2025-3"}},
      {{"--kind", "notice"}, {"L2025-2"}},
      {{"--kind", "certificate"}, {"L2025-1", "L2025-3", "L2025-4"}},
      {{"--in-force"}, {"L2025-2", "L2025-3", "L2025-4"}},
      {{"--kind", "certificate", "--in-force"}, {"L2025-3", "L2025-4"}},
      {{"--from", "2025-03-02"}, {"L2025-2", "L2025-3", "L2025-4"}},
      {{"--to", "2025-03-02"}, {"L2025-1", "L2025-2"}},
      {{"--from", "2025-03-03", "--to", "2025-03-03"}, {"L2025-3"}},
      {{"--serial", "00123", "--in-force", "--from", "2025-03-04"}, {"L2025-4"}},
      {{"--client", "丙"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    const Result r = Cli(QStringList{"certificate", "list", "--database", location_} + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(numbers(r.out), c.expected);
  }

  struct Refused {
    QStringList arguments;
    const char* says;
  };
  const Refused refused[] = {
      {{"--kind", "证书"}, "--kind takes certificate or notice"},
      {{"--from", "2025-3-1"}, "--from takes a day written yyyy-MM-dd"},
      {{"--from", "2025-03-05", "--to", "2025-03-01"}, "is after --to"},
      {{"--format", "jsonl", "--spreadsheet"}, "--spreadsheet is for CSV output only"},
      {{"--format", "xlsx", "-o", "-"}, "--format xlsx writes a file"},
  };
  for (const Refused& r : refused) {
    const Result result = Cli(QStringList{"certificate", "list", "--database", location_} + r.arguments);
    EXPECT_EQ(result.status, 64) << r.says;
    EXPECT_NE(result.err.find(r.says), std::string::npos) << result.err;
  }
  for (const char* command : {"issue", "pdf"}) {
    const Result result = Cli({"certificate", command, "1", "--database", location_, "--in-force"});
    EXPECT_EQ(result.status, 64) << command;
    EXPECT_NE(result.err.find("--in-force is used with certificate list only"), std::string::npos) << result.err;
  }

  // For a spreadsheet: the byte-order mark, and the client that would start a formula guarded.
  Result r = Cli({"certificate", "list", "--database", location_, "--spreadsheet", "--client", "HYPER"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(r.out.find("'=HYPERLINK"), std::string::npos) << r.out;
  r = Cli({"certificate", "list", "--database", location_, "--client", "HYPER"});
  EXPECT_EQ(r.out.substr(0, 6), "number");
  EXPECT_EQ(r.out.find("'=HYPERLINK"), std::string::npos) << r.out;

  // The workbook: the filter's documents, the serials as texts exactly as kept, the record a number.
  const QString book = home_.filePath(QStringLiteral("台账.xlsx"));
  r = Cli({"certificate", "list", "--database", location_, "--format", "xlsx", "-o", book, "--kind", "certificate"});
  ASSERT_EQ(r.status, 0) << r.err;
  const xlsxtest::Sheet sheet = xlsxtest::ReadSheet(book);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_EQ(sheet.rows.size(), 4u);
  // A cell by its column's name in the header row.
  const auto at = [&](std::size_t row, const char* name) -> std::optional<xlsxtest::Cell> {
    for (std::size_t c = 0; c < sheet.rows[0].size(); ++c)
      if (sheet.rows[0][c] && sheet.rows[0][c]->text == name) return c < sheet.rows[row].size() ? sheet.rows[row][c] : std::nullopt;
    ADD_FAILURE() << "no column " << name;
    return std::nullopt;
  };
  xlsxtest::ExpectCell(at(1, "number"), "L2025-1", false, "number");
  xlsxtest::ExpectCell(at(1, "serial"), "00123", false, "serial");
  xlsxtest::ExpectCell(at(2, "client"), "=HYPERLINK(\"x\")", false, "client");
  xlsxtest::ExpectCell(at(3, "serial"), "00123", false, "serial");
  ASSERT_TRUE(at(1, "record").has_value());
  EXPECT_EQ(at(1, "record")->type, "n");
}

INSTANTIATE_TEST_SUITE_P(cli, IssuingProcesses, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const ::testing::TestParamInfo<Backend>& param) {
                           return dbtest::BackendName(param.param);
                         });

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
