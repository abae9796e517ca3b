// The list of unfinished sessions the operator picks one from: each session's number, start,
// operator, station, state in words and message in the order given (newest first), the first one
// picked at the start, and the number of the row the operator picks, none when nothing is listed.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "stationui/internal/SessionsDialog.h"

namespace {

using stationui::SessionsDialog;

db::StationSessionRow Row(qint64 id, const char* state, const char* message) {
  db::StationSessionRow row;
  row.id = id;
  row.state = QString::fromLatin1(state);
  row.message = QString::fromUtf8(message);
  row.operatorName = QStringLiteral("王芳");
  row.station = QStringLiteral("bench-2");
  row.startedAt = QDateTime(QDate(2026, 3, 4), QTime(8, 30), Qt::UTC).addSecs(id * 3600);
  return row;
}

TEST(SessionsDialog, ListsEachSessionAndGivesThePickedOnesNumber) {
  const QList<db::StationSessionRow> sessions{Row(12, "paused", "tcp://127.0.0.1:5025, channel 3: no reply"),
                                              Row(9, "running", ""), Row(4, "finished", "")};
  SessionsDialog dialog(sessions);
  auto* table = dialog.findChild<QTableWidget*>(QStringLiteral("SessionTable"));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->rowCount(), 3);
  struct Shown {
    const char* number;
    const char* state;
  };
  const Shown shown[] = {{"12", "已暂停"}, {"9", "进行中（程序中断）"}, {"4", "读数完成，记录未保存"}};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(table->item(r, 0)->text(), QString::fromLatin1(shown[r].number));
    EXPECT_EQ(table->item(r, 1)->text(),
              sessions[r].startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_EQ(table->item(r, 2)->text(), QStringLiteral("王芳"));
    EXPECT_EQ(table->item(r, 3)->text(), QStringLiteral("bench-2"));
    EXPECT_EQ(table->item(r, 4)->text(), QString::fromUtf8(shown[r].state));
    EXPECT_EQ(table->item(r, 5)->text(), sessions[r].message);
  }
  EXPECT_EQ(dialog.selectedId(), 12) << "the newest picked at the start";
  table->selectRow(2);
  EXPECT_EQ(dialog.selectedId(), 4);
  table->selectRow(1);
  EXPECT_EQ(dialog.selectedId(), 9);

  const SessionsDialog none({});
  EXPECT_EQ(none.selectedId(), 0);
}

}  // namespace
