// The database tests' runner: Qt SQL loads its drivers through an application object.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  // Local days that differ from UTC days, so that the records list's day bounds are tested for
  // the conversion to UTC.
  qputenv("TZ", "Asia/Shanghai");
  QCoreApplication application(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("VestrelTests"));
  QCoreApplication::setApplicationName(QStringLiteral("db"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
