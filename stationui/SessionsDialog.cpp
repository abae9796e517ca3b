/*
 * Lists unfinished verification sessions in a table and gives back the id of the one picked. The
 * rows follow the order of sessions_, so the current row indexes that list directly; sorting the
 * table would break this. The caller runs the dialog and reads selectedId() once it was accepted.
 */
#include "stationui/internal/SessionsDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace stationui {

namespace {

QString StateName(const QString& state) {
  if (state == QLatin1String("running")) return SessionsDialog::tr("进行中（程序中断）");
  if (state == QLatin1String("paused")) return SessionsDialog::tr("已暂停");
  if (state == QLatin1String("finished")) return SessionsDialog::tr("读数完成，记录未保存");
  // A state word not known here is shown as stored.
  return state;
}

}  // namespace

SessionsDialog::SessionsDialog(const QList<db::StationSessionRow>& sessions, QWidget* parent)
    : QDialog(parent), sessions_(sessions) {
  setWindowTitle(tr("继续未完成的检定"));
  table_ = new QTableWidget(static_cast<int>(sessions_.size()), 6, this);
  table_->setObjectName(QStringLiteral("SessionTable"));
  table_->setHorizontalHeaderLabels({tr("编号"), tr("开始时间"), tr("操作员"), tr("工位"), tr("状态"), tr("说明")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  for (int r = 0; r < sessions_.size(); ++r) {
    const db::StationSessionRow& s = sessions_[r];
    const QStringList cells{QString::number(s.id), s.startedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                            s.operatorName, s.station, StateName(s.state), s.message};
    for (int c = 0; c < cells.size(); ++c) table_->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  table_->resizeColumnsToContents();
  // With a row chosen from the start, the Ok button yields an id at once.
  if (!sessions_.isEmpty()) table_->selectRow(0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("继续此检定"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A double click makes its cell current and then accepts, so it picks that row.
  connect(table_, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(tr("数据库中保存的未完成检定（最新的在前）："), this));
  layout->addWidget(table_);
  layout->addWidget(buttons);
  resize(760, 320);
}

qint64 SessionsDialog::selectedId() const {
  const int row = table_->currentRow();
  // 0 means no choice, as with an empty table; StationWindow treats it like a cancelled dialog.
  return row >= 0 && row < sessions_.size() ? sessions_[row].id : 0;
}

}  // namespace stationui
