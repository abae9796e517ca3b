// The equipment dialog on a real SQLite file: what the operator does through it is what the
// database holds afterwards, what it refuses leaves the database as it was, items are retired and
// never deleted, and certificates past their due date or due soon stand out.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <ostream>

#include "db/Database.h"
#include "db/Equipment.h"
#include "standards/EquipmentDialog.h"

inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace {

using standards::EquipmentDialog;
using standards::EquipmentForm;

struct Typing {
  QString kind, name, model, serial, number, due;  // kind: the text of the kind box
};

class EquipmentDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    database = db::Database::open(db::ParseLocation(dir.filePath(QStringLiteral("lab.sqlite"))));
    dialog = std::make_unique<EquipmentDialog>(*database);
    dialog->setErrorBox([this](const QString& message) { errors << message; });
    dialog->setConfirmBox([this](const QString& question) {
      questions << question;
      return confirm;
    });
    dialog->setFormRunner([this](EquipmentForm& form) {
      const auto edit = [&form](const char* name) { return form.findChild<QLineEdit*>(QString::fromLatin1(name)); };
      shown = {edit("nameEdit")->text(), edit("serialEdit")->text(), edit("numberEdit")->text(), edit("dueEdit")->text()};
      if (typing) {
        form.findChild<QComboBox*>(QStringLiteral("kindBox"))->setCurrentText(typing->kind);
        edit("nameEdit")->setText(typing->name);
        edit("modelEdit")->setText(typing->model);
        edit("serialEdit")->setText(typing->serial);
        edit("numberEdit")->setText(typing->number);
        edit("dueEdit")->setText(typing->due);
      }
      form.findChild<QPushButton*>(QStringLiteral("okButton"))->click();
      refusal = form.refusalText();
      return form.result();
    });
    QObject::connect(dialog.get(), &EquipmentDialog::equipmentChanged, [this] { ++changes; });
  }

  QTableWidget* table() const { return dialog->findChild<QTableWidget*>(QStringLiteral("equipmentTable")); }
  QStringList column(int c) const {
    QStringList texts;
    for (int row = 0; row < table()->rowCount(); ++row) texts << table()->item(row, c)->text();
    return texts;
  }
  void click(const char* name) const { dialog->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }

  QTemporaryDir dir;
  std::unique_ptr<db::Database> database;
  std::unique_ptr<EquipmentDialog> dialog;
  std::optional<Typing> typing;
  QStringList shown;  // name, serial, number, due as the last form showed them
  QString refusal;
  QStringList errors;
  QStringList questions;
  bool confirm = true;
  int changes = 0;
};

TEST_F(EquipmentDialogTest, ItemsAreAddedChangedAndRetiredAsTyped) {
  typing = Typing{QStringLiteral("恒温槽"), QStringLiteral(" 恒温油槽 "), QStringLiteral("RTS-300"), QStringLiteral("B-01"),
                  QStringLiteral("JZ-2026-31"), QStringLiteral("2027-01-31")};
  click("addButton");
  ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
  typing = Typing{QStringLiteral("零位校准箱"), QStringLiteral("零位箱"), QString(), QStringLiteral("Z-1"),
                  QStringLiteral("JZ-2026-32"), QStringLiteral("2027-02-01")};
  click("addButton");
  ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
  EXPECT_EQ(changes, 2);
  QList<db::EquipmentItem> items = db::ReadEquipment(*database);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].kind, "bath");  // a kind of the list is kept as its word
  EXPECT_EQ(items[0].name, "恒温油槽");
  EXPECT_EQ(items[0].model, "RTS-300");
  EXPECT_EQ(items[0].serial, "B-01");
  EXPECT_EQ(items[0].certificateNumber, "JZ-2026-31");
  EXPECT_EQ(items[0].due, QDate(2027, 1, 31));
  EXPECT_EQ(items[1].kind, "零位校准箱");  // one of the laboratory's own as typed
  EXPECT_EQ(column(0), (QStringList{"恒温槽", "零位校准箱"}));

  // A new certificate for the bath: the form starts from the stored values.
  ASSERT_TRUE(dialog->select(items[0].id));
  typing = Typing{QStringLiteral("恒温槽"), QStringLiteral("恒温油槽"), QStringLiteral("RTS-300"), QStringLiteral("B-01"),
                  QStringLiteral("JZ-2027-05"), QStringLiteral("2028-01-31")};
  click("editButton");
  ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
  EXPECT_EQ(shown, (QStringList{"恒温油槽", "B-01", "JZ-2026-31", "2027-01-31"}));
  items = db::ReadEquipment(*database);
  EXPECT_EQ(items[0].certificateNumber, "JZ-2027-05");
  EXPECT_EQ(items[0].due, QDate(2028, 1, 31));

  // Retiring asks first; a retired item is kept and shown on request only.
  ASSERT_TRUE(dialog->select(items[1].id));
  confirm = false;
  click("retireButton");
  ASSERT_EQ(questions.size(), 1);
  EXPECT_TRUE(questions.front().contains(QStringLiteral("Z-1")));
  EXPECT_EQ(db::ReadEquipment(*database).size(), 2);
  confirm = true;
  click("retireButton");
  EXPECT_EQ(db::ReadEquipment(*database).size(), 1);
  EXPECT_EQ(db::ReadEquipment(*database, true).size(), 2);
  EXPECT_EQ(column(3), QStringList{"B-01"});
  dialog->findChild<QCheckBox*>(QStringLiteral("showRetiredCheck"))->setChecked(true);
  EXPECT_EQ(column(3), (QStringList{"B-01", "Z-1"}));
  ASSERT_TRUE(dialog->select(items[1].id));
  EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("editButton"))->isEnabled());
  EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("retireButton"))->isEnabled());
  EXPECT_EQ(changes, 4);
  EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

TEST_F(EquipmentDialogTest, AnItemWithoutItsCertificateOrWithATakenSerialIsRefused) {
  db::EquipmentItem retired;
  retired.kind = QStringLiteral("meter");
  retired.name = QStringLiteral("数字表");
  retired.serial = QStringLiteral("M-9");
  retired.certificateNumber = QStringLiteral("C-1");
  retired.due = QDate(2027, 1, 1);
  db::RetireEquipment(*database, db::AddEquipment(*database, retired));
  const Typing good{QStringLiteral("电桥"), QStringLiteral("测温电桥"), QStringLiteral("F700"), QStringLiteral("BR-7"),
                    QStringLiteral("C-7"), QStringLiteral("2027-03-01")};
  struct Case {
    const char* what;
    std::function<void(Typing&)> change;
    const char* says;
  };
  const Case cases[] = {
      {"no name", [](Typing& t) { t.name = QStringLiteral(" "); }, "名称"},
      {"no serial", [](Typing& t) { t.serial.clear(); }, "编号不能为空"},
      {"the serial of a retired item", [](Typing& t) { t.serial = QStringLiteral(" m-9 "); }, "M-9"},
      {"no certificate number", [](Typing& t) { t.number.clear(); }, "证书编号"},
      {"no due date", [](Typing& t) { t.due.clear(); }, "有效期至"},
      {"no such day", [](Typing& t) { t.due = QStringLiteral("2027-02-29"); }, "2027-02-29"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    typing = good;
    c.change(*typing);
    click("addButton");
    EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.says))) << refusal.toStdString();
  }
  EXPECT_EQ(db::ReadEquipment(*database, true).size(), 1);
  EXPECT_EQ(changes, 0);
}

TEST_F(EquipmentDialogTest, ExpiredAndSoonDueCertificatesStandOut) {
  const QDate today = QDate::currentDate();
  const std::pair<const char*, QDate> dues[] = {
      {"E-1", today.addDays(-1)}, {"T-1", today}, {"S-1", today.addDays(30)}, {"L-1", today.addDays(31)}};
  for (const auto& [serial, due] : dues) {
    db::EquipmentItem item;
    item.kind = QStringLiteral("bath");
    item.name = QStringLiteral("槽 ") + QString::fromLatin1(serial);
    item.serial = QString::fromLatin1(serial);
    item.certificateNumber = QStringLiteral("C");
    item.due = due;
    db::AddEquipment(*database, item);
  }
  dialog->reload();
  const QStringList status = column(6);
  EXPECT_EQ(status, (QStringList{"证书已过期", "证书 30 天内到期", "证书 30 天内到期", "在用"}));
  const QColor none = table()->item(3, 0)->background().color();
  EXPECT_NE(table()->item(0, 0)->background().color(), none);
  EXPECT_NE(table()->item(1, 0)->background().color(), none);
  EXPECT_NE(table()->item(0, 0)->background().color(), table()->item(1, 0)->background().color());
}

}  // namespace
