// The standards dialog on a real SQLite file: what the operator does through it is what the
// database holds afterwards, bit for bit and character for character, and what it refuses leaves
// the database as it was. Every box that would wait for a click is replaced by a recorder or a
// scripted answer, and the certificate form is filled and confirmed by the test.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <tuple>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

#include "db/Records.h"
#include "db/Standards.h"
#include "standards/internal/CertificateDialog.h"
#include "db/Database.h"
#include "numbertext/NumberText.h"
#include "calc/Standard.h"
#include "standards/StandardsDialog.h"

inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << (text.size() > 200 ? text.left(200) + QStringLiteral("…") : text).toStdString() << '"';
}

namespace {

using standards::CertificateDialog;
using standards::StandardsDialog;

std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double Read(const QString& text, const QString& sep) {
  return static_cast<double>(numtext::ParseReal(text.toStdString(), sep.toStdString()));
}

// What the operator types into the certificate form; an unset text is left as the form shows it.
struct Typing {
  std::optional<QString> serial, number, calibrated, due, a8, b8, rtp, w100, note;
};

Typing GoodTyping(const QString& serial, const QString& sep = QStringLiteral(".")) {
  const auto withSep = [&sep](QString text) { return text.replace(QLatin1Char('.'), sep); };
  Typing t;
  t.serial = serial;
  t.number = QStringLiteral("ZJ2026-0173");
  t.calibrated = QStringLiteral("2026-03-01");
  t.due = QStringLiteral("2027-02-28");
  // More digits than the general text shows: a value that went through a text would differ.
  t.a8 = withSep(QStringLiteral("-1.234567890123456789E-4"));
  t.b8 = withSep(QStringLiteral("-2.345678901234567891E-5"));
  t.rtp = withSep(QStringLiteral("25.49876543210987654"));
  t.w100 = withSep(QStringLiteral("1.392598765432109876"));
  t.note = QStringLiteral("送检：省计量院");
  return t;
}

class StandardsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    database = db::Database::open(db::ParseLocation(dir.filePath(QStringLiteral("lab.sqlite"))));
    openDialog(QStringLiteral("."));
  }

  void openDialog(const QString& sep) {
    dialog = std::make_unique<StandardsDialog>(*database, sep);
    dialog->setErrorBox([this](const QString& message) { errors << message; });
    dialog->setConfirmBox([this](const QString& question) {
      questions << question;
      return confirm;
    });
    // The operator: fills the form, presses OK, and gives up (Cancel) when the form is refused or
    // stays open.
    dialog->setFormRunner([this](CertificateDialog& form) {
      ++formsOpened;
      if (beforeOk) beforeOk(form);
      type(form, typing);
      form.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
      refusal = form.refusalText();
      return form.result();
    });
    QObject::connect(dialog.get(), &StandardsDialog::standardsChanged, [this] { ++changes; });
  }

  void type(CertificateDialog& form, const Typing& t) {
    const auto edit = [&form](const char* name) {
      auto* widget = form.findChild<QLineEdit*>(QString::fromLatin1(name));
      EXPECT_NE(widget, nullptr) << name;
      return widget;
    };
    prefilled = {edit("a8Edit")->text(), edit("b8Edit")->text(), edit("rtpEdit")->text(),
                 edit("w100Edit")->text()};
    const auto set = [&](const char* name, const std::optional<QString>& text) {
      if (text) edit(name)->setText(*text);
    };
    set("serialEdit", t.serial);
    set("numberEdit", t.number);
    set("calibratedEdit", t.calibrated);
    set("dueEdit", t.due);
    set("a8Edit", t.a8);
    set("b8Edit", t.b8);
    set("rtpEdit", t.rtp);
    set("w100Edit", t.w100);
    if (t.note) form.findChild<QPlainTextEdit*>(QStringLiteral("noteEdit"))->setPlainText(*t.note);
  }

  template <typename W>
  W* find(const char* name) const {
    W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
    if (!widget) ADD_FAILURE() << "no control " << name;
    return widget;
  }
  void click(const char* button) const { find<QPushButton>(button)->click(); }

  QStringList column(const char* table, int column) const {
    QStringList texts;
    auto* widget = find<QTableWidget>(table);
    for (int row = 0; row < widget->rowCount(); ++row) texts << widget->item(row, column)->text();
    return texts;
  }
  QStringList listedSerials() const { return column("standardsTable", 0); }

  std::optional<db::StandardThermometer> stored(const QString& serial) const {
    for (const db::StandardThermometer& s : db::ReadStandards(*database, true))
      if (s.serial == serial) return s;
    return std::nullopt;
  }

  void select(const QString& serial) const {
    const std::optional<db::StandardThermometer> s = stored(serial);
    ASSERT_TRUE(s);
    ASSERT_TRUE(dialog->selectStandard(s->id));
  }

  // A kept record that used the certificate.
  void saveRecordWith(const db::StandardThermometer& standard, const db::Certificate& certificate) const {
    record::VerificationRecord record;
    record.savedAt = QDateTime::currentDateTimeUtc();
    record.station = QStringLiteral("station-1");
    record.operatorName = QStringLiteral("王工");
    record.serial = QStringLiteral("IPRT-1");
    record.sensor = QStringLiteral("Pt100");
    record.accuracyClass = QStringLiteral("A");
    record.standardSerial = standard.serial;
    record.certificateId = certificate.id;
    record.certificateNumber = certificate.number;
    record.certificateDue = certificate.due;
    record.a8 = certificate.a8;
    record.b8 = certificate.b8;
    record.rtp = certificate.rtp;
    record.w100 = certificate.w100;
    record.overallVerdict = QStringLiteral("合格");
    record.programVersion = QStringLiteral("2.1");
    db::SaveRecord(*database, record);
  }

  static db::Certificate SomeCertificate(const QString& number) {
    db::Certificate c;
    c.a8 = -2.1e-4;
    c.b8 = -1.5e-5;
    c.rtp = 25.5;
    c.w100 = 1.3926;
    c.number = number;
    return c;
  }

  QTemporaryDir dir;
  std::unique_ptr<db::Database> database;
  std::unique_ptr<StandardsDialog> dialog;
  Typing typing;
  std::function<void(CertificateDialog&)> beforeOk;
  QStringList prefilled;  // a8, b8, Rtp, W100 as the last form showed them before typing
  QString refusal;
  QStringList errors;
  QStringList questions;
  bool confirm = true;
  int formsOpened = 0;
  int changes = 0;
};

TEST_F(StandardsDialogTest, ListsTheStandardsAndTheCertificatesOfTheSelectedOne) {
  EXPECT_EQ(listedSerials(), (QStringList{QStringLiteral("7056"), QStringLiteral("900511")}));
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("900511")));
  auto* certificates = find<QTableWidget>("certificatesTable");
  ASSERT_EQ(certificates->rowCount(), 1);
  const calc::StandardCertificate& builtIn = calc::BuiltInCertificate(1);
  EXPECT_EQ(certificates->item(0, 3)->text(), QString::fromStdString(numtext::RealToText(builtIn.a8, ".")));
  EXPECT_EQ(certificates->item(0, 6)->text(), QString::fromStdString(numtext::RealToText(builtIn.W100, ".")));
  EXPECT_FALSE(certificates->item(0, 8)->text().isEmpty());  // in force
  EXPECT_TRUE(certificates->item(0, 9)->text().isEmpty());   // no record used it
  EXPECT_TRUE(find<QPushButton>("editCertificateButton")->isEnabled());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StandardsDialogTest, ANewStandardIsStoredWithExactlyTheValuesTheNumberRulesRead) {
  for (const QString& sep : {QStringLiteral("."), QStringLiteral(",")}) {
    SCOPED_TRACE(sep.toStdString());
    openDialog(sep);
    changes = 0;
    const QString serial = QStringLiteral("PRT-%1").arg(sep == QStringLiteral(".") ? 1 : 2);
    typing = GoodTyping(serial, sep);
    click("addStandardButton");
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_EQ(changes, 1);

    const std::optional<db::StandardThermometer> s = stored(serial);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->certificates.size(), 1);
    const db::Certificate& c = s->certificates.front();
    EXPECT_EQ(Bits(c.a8), Bits(Read(*typing.a8, sep)));
    EXPECT_EQ(Bits(c.b8), Bits(Read(*typing.b8, sep)));
    EXPECT_EQ(Bits(c.rtp), Bits(Read(*typing.rtp, sep)));
    EXPECT_EQ(Bits(c.w100), Bits(Read(*typing.w100, sep)));
    EXPECT_EQ(c.calibrated, QDate(2026, 3, 1));
    EXPECT_EQ(c.due, QDate(2027, 2, 28));
    EXPECT_EQ(c.number, *typing.number);
    EXPECT_EQ(c.note, *typing.note);

    // The new standard is listed and selected, its values written with the window's symbol.
    EXPECT_TRUE(listedSerials().contains(serial));
    EXPECT_EQ(dialog->selectedStandardId(), s->id);
    EXPECT_EQ(dialog->selectedCertificateId(), c.id);
    EXPECT_EQ(column("certificatesTable", 5),
              QStringList{QString::fromStdString(numtext::RealToText(c.rtp, sep.toStdString()))});
  }
}

TEST_F(StandardsDialogTest, ARefusedFormStoresNothing) {
  struct Case {
    const char* what;
    std::function<void(Typing&)> change;
    const char* named;
  };
  db::RetireStandard(*database, stored(QStringLiteral("900511"))->id);
  const Case cases[] = {
      {"Rtp zero", [](Typing& t) { t.rtp = QStringLiteral("0"); }, "Rtp"},
      {"W100 one", [](Typing& t) { t.w100 = QStringLiteral("1"); }, "W100"},
      {"letters", [](Typing& t) { t.a8 = QStringLiteral("abc"); }, "a8"},
      {"no such day", [](Typing& t) { t.due = QStringLiteral("2026-02-30"); }, "有效期至"},
      {"blank serial", [](Typing& t) { t.serial = QStringLiteral("  "); }, "序列号"},
      {"serial of a retired standard", [](Typing& t) { t.serial = QStringLiteral("900511"); }, "序列号"},
  };
  const int before = static_cast<int>(db::ReadStandards(*database, true).size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    typing = GoodTyping(QStringLiteral("PRT-NEW"));
    c.change(typing);
    click("addStandardButton");
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.named))) << refusal.toStdString();
  }
  EXPECT_EQ(formsOpened, static_cast<int>(std::size(cases)));
  EXPECT_EQ(db::ReadStandards(*database, true).size(), before);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StandardsDialogTest, AnAddedCertificateIsTheOneInForce) {
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("7056")));
  typing = GoodTyping(QString());
  typing.number = QStringLiteral("ZJ2027-0001");
  click("addCertificateButton");
  ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
  EXPECT_EQ(changes, 1);

  const std::optional<db::StandardThermometer> s = stored(QStringLiteral("7056"));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->certificates.size(), 2);
  const db::Certificate* inForce = s->inForce();
  EXPECT_EQ(inForce->number, QStringLiteral("ZJ2027-0001"));
  EXPECT_EQ(Bits(inForce->rtp), Bits(Read(*typing.rtp, QStringLiteral("."))));
  // The earlier certificate is kept as it was.
  EXPECT_EQ(Bits(s->certificates.front().rtp), Bits(calc::BuiltInCertificate(0).Rtp));

  EXPECT_EQ(dialog->selectedCertificateId(), inForce->id);
  const QStringList marks = column("certificatesTable", 8);
  ASSERT_EQ(marks.size(), 2);
  EXPECT_TRUE(marks[0].isEmpty());
  EXPECT_FALSE(marks[1].isEmpty());
}

TEST_F(StandardsDialogTest, AChangeKeepsEveryNumberTheOperatorDidNotTouch) {
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("7056")));
  typing = Typing{};
  typing.note = QStringLiteral("证书号补录");
  typing.number = QStringLiteral("JD-7056");
  click("editCertificateButton");
  ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
  EXPECT_EQ(changes, 1);
  // The form started from the stored values.
  const calc::StandardCertificate& builtIn = calc::BuiltInCertificate(0);
  const double original[] = {builtIn.a8, builtIn.b8, builtIn.Rtp, builtIn.W100};
  ASSERT_EQ(prefilled.size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Bits(Read(prefilled[i], QStringLiteral("."))), Bits(original[i])) << i;

  const db::Certificate c = stored(QStringLiteral("7056"))->certificates.front();
  EXPECT_EQ(Bits(c.a8), Bits(builtIn.a8));
  EXPECT_EQ(Bits(c.b8), Bits(builtIn.b8));
  EXPECT_EQ(Bits(c.rtp), Bits(builtIn.Rtp));
  EXPECT_EQ(Bits(c.w100), Bits(builtIn.W100));
  EXPECT_EQ(c.note, QStringLiteral("证书号补录"));
  EXPECT_EQ(c.number, QStringLiteral("JD-7056"));
}

TEST_F(StandardsDialogTest, ACertificateARecordUsedCannotBeChanged) {
  const qint64 id = db::AddStandard(*database, QStringLiteral("PRT-USED"), SomeCertificate(QStringLiteral("U-1")));
  const db::StandardThermometer used = *stored(QStringLiteral("PRT-USED"));
  saveRecordWith(used, used.certificates.front());
  dialog->reload();
  ASSERT_TRUE(dialog->selectStandard(id));

  auto* edit = find<QPushButton>("editCertificateButton");
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(find<QLabel>("editBlockedLabel")->text().isEmpty());
  EXPECT_FALSE(column("certificatesTable", 9).front().isEmpty());
  edit->click();
  EXPECT_EQ(formsOpened, 0);

  // Another certificate of the same standard that no record used can be changed.
  typing = GoodTyping(QString());
  click("addCertificateButton");
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(find<QLabel>("editBlockedLabel")->text().isEmpty());
}

TEST_F(StandardsDialogTest, ADatabaseErrorIsShownAndNothingElseHappens) {
  // Another station takes the serial while the form is open: the database refuses it.
  typing = GoodTyping(QStringLiteral("PRT-RACE"));
  beforeOk = [this](CertificateDialog&) {
    db::AddStandard(*database, QStringLiteral("PRT-RACE"), SomeCertificate(QStringLiteral("other station")));
  };
  click("addStandardButton");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors.front().contains(QStringLiteral("PRT-RACE"))) << errors.front().toStdString();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(stored(QStringLiteral("PRT-RACE"))->certificates.front().number, QStringLiteral("other station"));
  EXPECT_FALSE(listedSerials().contains(QStringLiteral("PRT-RACE")));  // the dialog did not reload

  // A record is saved with the certificate while it is being changed.
  beforeOk = nullptr;
  errors.clear();
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("900511")));
  const db::StandardThermometer s = *stored(QStringLiteral("900511"));
  beforeOk = [&](CertificateDialog&) { saveRecordWith(s, s.certificates.front()); };
  typing = Typing{};
  typing.note = QStringLiteral("late change");
  click("editCertificateButton");
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(stored(QStringLiteral("900511"))->certificates.front().note.isEmpty());
}

TEST_F(StandardsDialogTest, RetiringAsksFirstAndTheStandardIsNoLongerListed) {
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("900511")));
  confirm = false;
  click("retireStandardButton");
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.front().contains(QStringLiteral("900511")));
  EXPECT_FALSE(stored(QStringLiteral("900511"))->retired);
  EXPECT_EQ(changes, 0);

  confirm = true;
  click("retireStandardButton");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(stored(QStringLiteral("900511"))->retired);
  EXPECT_EQ(listedSerials(), QStringList{QStringLiteral("7056")});
  for (const db::StandardThermometer& s : db::ReadStandards(*database))
    EXPECT_NE(s.serial, QStringLiteral("900511"));

  // Shown on request, and then nothing more can be done with it but look.
  find<QCheckBox>("showRetiredCheck")->setChecked(true);
  EXPECT_EQ(listedSerials(), (QStringList{QStringLiteral("7056"), QStringLiteral("900511")}));
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("900511")));
  EXPECT_NE(column("standardsTable", 1)[1], column("standardsTable", 1)[0]);
  EXPECT_FALSE(find<QPushButton>("retireStandardButton")->isEnabled());
  EXPECT_FALSE(find<QPushButton>("addCertificateButton")->isEnabled());
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StandardsDialogTest, SerialsAndNotesAreStoredAndShownAsTyped) {
  QString long10k;
  while (long10k.size() < 10000) long10k += QStringLiteral("'\";标准器%_");
  long10k.truncate(10000);
  const QString texts[] = {
      QStringLiteral("O'Brien \"Nr. 5\"; x"),
      QStringLiteral("'); DROP TABLE standards; --"),
      QStringLiteral("  spaces around  "),
      QStringLiteral("%1 %2 \\ ? :name"),
      long10k,
  };
  int added = 0;
  for (const QString& text : texts) {
    SCOPED_TRACE(text.left(40).toStdString());
    typing = GoodTyping(text);
    typing.number = text;
    typing.note = text + QStringLiteral("\n第二行");
    click("addStandardButton");
    ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
    ++added;

    const std::optional<db::StandardThermometer> s = stored(text);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->serial.size(), text.size());
    EXPECT_EQ(s->certificates.front().number, text);
    EXPECT_EQ(s->certificates.front().note, *typing.note);
    EXPECT_TRUE(listedSerials().contains(text));
    EXPECT_EQ(column("certificatesTable", 0), QStringList{text});
    EXPECT_EQ(column("certificatesTable", 7), QStringList{*typing.note});
  }
  EXPECT_EQ(db::ReadStandards(*database).size(), 2 + added);
  EXPECT_EQ(changes, added);
  EXPECT_TRUE(errors.isEmpty());

  // The same serial again is taken, however it is spelled.
  typing = GoodTyping(QStringLiteral("o'brien \"NR. 5\"; X "));
  click("addStandardButton");
  EXPECT_TRUE(refusal.contains(QStringLiteral("O'Brien"))) << refusal.toStdString();
  EXPECT_EQ(db::ReadStandards(*database).size(), 2 + added);
}

// A new certificate is one the laboratory can trace: without its number or its due date the form
// refuses it. The form starts from the coefficients in force, so the built-in certificates are
// completed by a new one with the same values; the built-in one stays as it was.
TEST_F(StandardsDialogTest, ANewCertificateNeedsItsNumberAndDueDateAndStartsFromTheOneInForce) {
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("7056")));
  for (const auto& [what, change, named] :
       {std::tuple<const char*, std::function<void(Typing&)>, const char*>{
            "no number", [](Typing& t) { t.number = QStringLiteral("  "); }, "证书编号"},
        {"no due date", [](Typing& t) { t.due = QString(); }, "有效期至"}}) {
    SCOPED_TRACE(what);
    typing = Typing{};
    typing.number = QStringLiteral("JZ-7056-2026");
    typing.calibrated = QStringLiteral("2026-01-05");
    typing.due = QStringLiteral("2027-01-04");
    change(typing);
    click("addCertificateButton");
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(named))) << refusal.toStdString();
  }
  EXPECT_EQ(stored(QStringLiteral("7056"))->certificates.size(), 1);
  EXPECT_EQ(changes, 0);

  // Only the number and the dates typed: the coefficients are those in force, bit for bit.
  typing = Typing{};
  typing.number = QStringLiteral("JZ-7056-2026");
  typing.calibrated = QStringLiteral("2026-01-05");
  typing.due = QStringLiteral("2027-01-04");
  click("addCertificateButton");
  ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
  const std::optional<db::StandardThermometer> s = stored(QStringLiteral("7056"));
  ASSERT_EQ(s->certificates.size(), 2);
  const calc::StandardCertificate& builtIn = calc::BuiltInCertificate(0);
  const db::Certificate& completed = *s->inForce();
  EXPECT_EQ(completed.number, "JZ-7056-2026");
  EXPECT_EQ(completed.due, QDate(2027, 1, 4));
  EXPECT_EQ(Bits(completed.a8), Bits(builtIn.a8));
  EXPECT_EQ(Bits(completed.b8), Bits(builtIn.b8));
  EXPECT_EQ(Bits(completed.rtp), Bits(builtIn.Rtp));
  EXPECT_EQ(Bits(completed.w100), Bits(builtIn.W100));
  const db::Certificate& seeded = s->certificates.front();
  EXPECT_TRUE(seeded.number.isEmpty());
  EXPECT_FALSE(seeded.due.isValid());
  EXPECT_EQ(Bits(seeded.rtp), Bits(builtIn.Rtp));
  EXPECT_TRUE(questions.isEmpty()) << "the built-in coefficients are those of a standard";
}

// Coefficients unlike a standard platinum resistance thermometer's are named in a question before
// anything is stored: "no" goes back to the form, "yes" stores them as typed.
TEST_F(StandardsDialogTest, ImplausibleCoefficientsAreNamedBeforeTheyAreStored) {
  typing = GoodTyping(QStringLiteral("PRT-ODD"));
  typing.w100 = QStringLiteral("1.3850");  // an industrial thermometer's
  typing.rtp = QStringLiteral("100.1");    // a 100 Ω standard: plausible
  confirm = false;
  click("addStandardButton");
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.front().contains(QStringLiteral("W100 = 1.385"))) << questions.front().toStdString();
  EXPECT_FALSE(questions.front().contains(QStringLiteral("Rtp"))) << questions.front().toStdString();
  EXPECT_FALSE(stored(QStringLiteral("PRT-ODD")));
  EXPECT_EQ(changes, 0);

  confirm = true;
  click("addStandardButton");
  ASSERT_EQ(questions.size(), 2);
  ASSERT_TRUE(stored(QStringLiteral("PRT-ODD")));
  EXPECT_EQ(stored(QStringLiteral("PRT-ODD"))->certificates.front().w100, 1.385);
  EXPECT_EQ(changes, 1);

  // A change of a certificate is asked about the same way.
  questions.clear();
  confirm = false;
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("900511")));
  typing = Typing{};
  typing.a8 = QStringLiteral("2E-3");
  click("editCertificateButton");
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.front().contains(QStringLiteral("a8 = 0.002"))) << questions.front().toStdString();
  EXPECT_EQ(Bits(stored(QStringLiteral("900511"))->certificates.front().a8), Bits(calc::BuiltInCertificate(1).a8));
}

// The standards whose certificate in force is past its due date, or due within 30 days, stand out
// in the list, each in its own colour; the grade is shown, given with a new standard or set later.
TEST_F(StandardsDialogTest, ExpiredAndSoonDueStandardsStandOutAndTheGradeIsKept) {
  const QDate today = QDate::currentDate();
  db::Certificate expired = SomeCertificate(QStringLiteral("E-1"));
  expired.due = today.addDays(-1);
  db::Certificate soon = SomeCertificate(QStringLiteral("S-1"));
  soon.due = today.addDays(30);
  db::Certificate later = SomeCertificate(QStringLiteral("L-1"));
  later.due = today.addDays(31);
  db::AddStandard(*database, QStringLiteral("PRT-EXPIRED"), expired);
  db::AddStandard(*database, QStringLiteral("PRT-SOON"), soon);
  db::AddStandard(*database, QStringLiteral("PRT-LATER"), later);
  dialog->reload();

  auto* table = find<QTableWidget>("standardsTable");
  const auto rowOf = [&](const QString& serial) {
    for (int row = 0; row < table->rowCount(); ++row)
      if (table->item(row, 0)->text() == serial) return row;
    ADD_FAILURE() << "not listed: " << serial.toStdString();
    return 0;
  };
  const auto colour = [&](const QString& serial) { return table->item(rowOf(serial), 0)->background().color(); };
  const QColor none = table->item(rowOf(QStringLiteral("7056")), 0)->background().color();
  EXPECT_EQ(colour(QStringLiteral("PRT-LATER")), none);
  EXPECT_NE(colour(QStringLiteral("PRT-EXPIRED")), none);
  EXPECT_NE(colour(QStringLiteral("PRT-SOON")), none);
  EXPECT_NE(colour(QStringLiteral("PRT-SOON")), colour(QStringLiteral("PRT-EXPIRED")));
  EXPECT_EQ(table->item(rowOf(QStringLiteral("PRT-EXPIRED")), 3)->text(),
            QStringLiteral("已过期（有效期至 %1）").arg(expired.due.toString(Qt::ISODate)));
  EXPECT_EQ(table->item(rowOf(QStringLiteral("PRT-SOON")), 3)->text(),
            QStringLiteral("30 天内到期（有效期至 %1）").arg(soon.due.toString(Qt::ISODate)));

  // The grade: set through the button, shown in the list, kept in the database.
  ASSERT_NO_FATAL_FAILURE(select(QStringLiteral("PRT-SOON")));
  QStringList asked;
  dialog->setGradeAsker([&](const QString& serial, const QString& grade) -> std::optional<QString> {
    asked << serial + QLatin1Char('|') + grade;
    return QStringLiteral("二等标准铂电阻温度计");
  });
  changes = 0;
  click("gradeButton");
  EXPECT_EQ(asked, QStringList{QStringLiteral("PRT-SOON|")});
  EXPECT_EQ(stored(QStringLiteral("PRT-SOON"))->grade, "二等标准铂电阻温度计");
  EXPECT_EQ(table->item(rowOf(QStringLiteral("PRT-SOON")), 2)->text(), "二等标准铂电阻温度计");
  EXPECT_EQ(changes, 1);
  dialog->setGradeAsker([](const QString&, const QString&) -> std::optional<QString> { return std::nullopt; });
  click("gradeButton");
  EXPECT_EQ(stored(QStringLiteral("PRT-SOON"))->grade, "二等标准铂电阻温度计");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(errors.isEmpty());
}

TEST_F(StandardsDialogTest, ANewStandardKeepsTheGradeTyped) {
  typing = GoodTyping(QStringLiteral("PRT-G"));
  beforeOk = [](CertificateDialog& form) {
    form.findChild<QLineEdit*>(QStringLiteral("gradeEdit"))->setText(QStringLiteral(" 一等标准铂电阻温度计 "));
  };
  click("addStandardButton");
  ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
  EXPECT_EQ(stored(QStringLiteral("PRT-G"))->grade, "一等标准铂电阻温度计");
}

}  // namespace
