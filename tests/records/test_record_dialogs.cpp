// The record dialogs: SaveRecordDialog asks for the serial number and remembers the operator on
// this station (in settings kept in a temporary folder for the test), VoidRecordDialog starts from
// that name.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include "records/SaveRecordDialog.h"
#include "records/internal/VoidRecordDialog.h"

namespace {

using records::SaveRecordDialog;

class RecordDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder_.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("VestrelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("records"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
    ASSERT_TRUE(QSettings().fileName().startsWith(settingsFolder_.path()))
        << QSettings().fileName().toStdString();
  }

  static QLineEdit* Edit(QWidget& dialog, const char* name) {
    auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(edit, nullptr) << name;
    return edit;
  }
  static QPushButton* Ok(QWidget& dialog, const char* boxName) {
    return dialog.findChild<QDialogButtonBox*>(QString::fromLatin1(boxName))->button(QDialogButtonBox::Ok);
  }

  QTemporaryDir settingsFolder_;
};

TEST_F(RecordDialogsTest, SaveDialogNeedsASerialAndGivesTrimmedValues) {
  SaveRecordDialog dialog;
  QPushButton* ok = Ok(dialog, "SaveRecordButtons");
  EXPECT_EQ(dialog.operatorName(), "");
  EXPECT_FALSE(ok->isEnabled());
  Edit(dialog, "SaveSerialEdit")->setText(QStringLiteral("   "));
  EXPECT_FALSE(ok->isEnabled());
  dialog.accept();  // Enter with a blank serial: refused
  EXPECT_NE(dialog.result(), QDialog::Accepted);

  Edit(dialog, "SaveSerialEdit")->setText(QStringLiteral(" 2024-0173 "));
  Edit(dialog, "SaveMakerEdit")->setText(QStringLiteral(" 某仪表厂"));
  Edit(dialog, "SaveModelEdit")->setText(QStringLiteral("WZP-230 "));
  Edit(dialog, "SaveOperatorEdit")->setText(QStringLiteral(" 张三 "));
  Edit(dialog, "SaveAmbientEdit")->setText(QStringLiteral(" 20,5 "));
  Edit(dialog, "SaveHumidityEdit")->setText(QString());
  dialog.findChild<QPlainTextEdit*>(QStringLiteral("SaveNoteEdit"))
      ->setPlainText(QStringLiteral("\n第一行\n第二行\n"));
  ASSERT_TRUE(ok->isEnabled());
  ok->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.serial(), "2024-0173");
  EXPECT_EQ(dialog.maker(), "某仪表厂");
  EXPECT_EQ(dialog.model(), "WZP-230");
  EXPECT_EQ(dialog.operatorName(), "张三");
  EXPECT_EQ(dialog.ambient(), "20,5");
  EXPECT_EQ(dialog.humidity(), "");
  EXPECT_EQ(dialog.note(), "第一行\n第二行");
}

TEST_F(RecordDialogsTest, TheOperatorIsRememberedOnAcceptOnly) {
  {
    SaveRecordDialog first;
    first.setSerial(QStringLiteral("A"));
    first.setOperatorName(QStringLiteral("张三"));
    first.accept();
    ASSERT_EQ(first.result(), QDialog::Accepted);
  }
  {
    SaveRecordDialog second;
    EXPECT_EQ(second.operatorName(), "张三");
    EXPECT_EQ(second.serial(), "");
    second.setSerial(QStringLiteral("B"));
    second.setOperatorName(QStringLiteral("李四"));
    second.reject();
  }
  SaveRecordDialog third;
  EXPECT_EQ(third.operatorName(), "张三");
  EXPECT_EQ(QSettings().value(QStringLiteral("records/operator")).toString(), "张三");

  records::VoidRecordDialog voiding(7, QStringLiteral("A"));
  EXPECT_EQ(voiding.operatorName(), "张三");
  EXPECT_EQ(voiding.reason(), "");
  EXPECT_FALSE(Ok(voiding, "VoidRecordButtons")->isEnabled());
}

}  // namespace
