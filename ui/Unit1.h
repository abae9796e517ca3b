// The main window: the operator's readings go in, the verification results come out.
#pragma once

#include <QMainWindow>
#include <array>
#include <functional>
#include <string>

#include "Extended.h"
#include "Standard.h"
#include "ui_Unit1.h"

class QLineEdit;

class TForm1 : public QMainWindow, private Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  // Shows the message of an error that ended a handler. The default is the modal error box;
  // tests put a recorder in its place so that nothing ever waits for a click.
  using ErrorBox = std::function<void(const QString& message)>;
  void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

  // The certificate of the standard in use.
  const calc::StandardCertificate& currentCertificate() const { return CurrentCertificate; }
  // The decimal separator in use for every number text of the window.
  QString decimalSeparator() const { return QString::fromStdString(sep_); }

  // The handlers. Each runs to its end or throws the error that ends it; the window's buttons and
  // lists call them through runHandler, which turns such an error into the error box.
  void Button2Click();
  void Button1Click();
  void Button3Click();
  void Button4Click();
  void ComboBox3Change();
  void FormCreate();

  // The fields of one column of a reading grid, from row 1 to row 6.
  using GridColumn = std::array<QLineEdit*, 6>;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void runHandler(void (TForm1::*handler)());

  void LoadStandard(int index);
  void PrepareCertificate();
  void standardTextEdited(const QString& text);

  int readCount() const;
  calc::Extended readColumnSum(const GridColumn& column) const;
  long double readReal(const QLineEdit* field) const;
  long double readReal(const QString& text) const;
  void writeReal(QLineEdit* field, calc::Extended value) const;
  void fixDecimals(QLineEdit* field, const char* picture) const;

  calc::StandardCertificate CurrentCertificate{};
  int loadedStandard_ = -1;  // index of the built-in certificate loaded last
  std::string sep_ = ".";
  ErrorBox errorBox_;
};
