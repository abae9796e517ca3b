// The main window: the operator's readings go in, the verification results come out.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "Engine.h"
#include "SheetBinding.h"
#include "Standard.h"
#include "ui_Unit1.h"

class TForm1 : public QMainWindow, private Ui::TForm1 {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Shows the message of an error that ended a handler. The default is the modal error box;
  // tests put a recorder in its place so that nothing ever waits for a click.
  using ErrorBox = std::function<void(const QString& message)>;
  void setErrorBox(ErrorBox box) { errorBox_ = std::move(box); }

  // The certificate of the standard in use.
  const calc::StandardCertificate& currentCertificate() const { return engine_.currentCertificate(); }
  // The decimal separator in use for every number text of the window.
  QString decimalSeparator() const { return QString::fromStdString(engine_.decimalSeparator()); }

  // The handlers. Each runs to its end or throws the error that ends it; the window's buttons and
  // lists call them through runHandler, which turns such an error into the error box. All but the
  // close button are the verification engine's, on the window's controls.
  void Button2Click();
  void Button1Click();
  void Button3Click();
  void Button4Click();
  void ComboBox3Change();
  void FormCreate();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void runHandler(void (TForm1::*handler)());
  void standardTextEdited(const QString& text);

  verification::Engine engine_;
  std::unique_ptr<WidgetSheet> sheet_;
  ErrorBox errorBox_;
};
