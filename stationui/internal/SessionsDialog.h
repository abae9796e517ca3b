// The unfinished sessions kept in the database (running, paused or finished without their records
// kept), newest first, for the operator to pick the one to continue.
#pragma once

#include <QDialog>
#include <QList>

#include "db/Station.h"

class QTableWidget;

namespace stationui {

class SessionsDialog : public QDialog {
  Q_OBJECT

 public:
  SessionsDialog(const QList<db::StationSessionRow>& sessions, QWidget* parent = nullptr);
  // The session picked, 0 when none is.
  qint64 selectedId() const;

 private:
  QList<db::StationSessionRow> sessions_;
  QTableWidget* table_ = nullptr;
};

}  // namespace stationui
