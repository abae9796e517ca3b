// The window's commands beyond the verification itself: the menu bar, the records page, managing
// the standards and the equipment, the station's window and the About box. The commands on kept
// records are RecordCommands'; the menu's actions and the records page's requests go straight to it.
#include <QAction>
#include <QMenuBar>
#include <QMessageBox>
#include <QSettings>

#include "platform/Platform.h"
#include "records/RecordsPage.h"
#include "standards/EquipmentDialog.h"
#include "standards/LaboratoryDialog.h"
#include "standards/StandardsDialog.h"
#include "stationui/StationWindow.h"
#include "ui/Unit1.h"
#include "ui/RecordCommands.h"
#include "vestrel/Version.h"


// ---- the menu bar ---------------------------------------------------------------------------------

void TForm1::createMenus() {
  // An action of a menu (none: of the window alone, for its keys) carried out by receiver's command.
  auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& keys, auto* receiver,
                       auto command) {
    auto* item = new QAction(text, this);
    item->setObjectName(QString::fromLatin1(name));
    if (!keys.isEmpty()) item->setShortcut(keys);
    connect(item, &QAction::triggered, receiver, command);
    if (menu) menu->addAction(item);
    else addAction(item);
    return item;
  };
  RecordCommands* const records = records_.get();
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MenuBar"));
  QMenu* file = bar->addMenu(tr("文件"));
  file->setObjectName(QStringLiteral("FileMenu"));
  action(file, "SaveRecordAction", tr("保存记录"), QKeySequence::Save, records, &RecordCommands::save);
  action(file, "ExportPdfAction", tr("导出PDF…"), {}, records, &RecordCommands::exportPdf);
  action(file, "PrintAction", tr("打印…"), QKeySequence::Print, records, &RecordCommands::print);
  action(file, "ExportCsvAction", tr("导出记录CSV…"), {}, records, &RecordCommands::exportRecordsCsv);
  file->addSeparator();
  action(file, "IssueCertificateAction", tr("签发证书…"), {}, records, &RecordCommands::issueCertificate);
  action(file, "CertificateRegisterAction", tr("证书台账…"), {}, records, &RecordCommands::showCertificateRegister);
  file->addSeparator();
  action(file, "QuitAction", tr("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q), this, &TForm1::Button2Click);
  QMenu* standards = bar->addMenu(tr("标准器"));
  standards->setObjectName(QStringLiteral("StandardsMenu"));
  action(standards, "ManageStandardsAction", tr("管理标准器…"), {}, this, &TForm1::manageStandards);
  action(standards, "ManageEquipmentAction", tr("管理配套设备…"), {}, this, &TForm1::manageEquipment);
  action(standards, "LaboratorySettingsAction", tr("实验室设置…"), {}, this, &TForm1::manageLaboratory);
  QMenu* help = bar->addMenu(tr("帮助"));
  help->setObjectName(QStringLiteral("HelpMenu"));
  action(help, "AboutAction", tr("关于"), {}, this, &TForm1::about);
  // The station's menu only where the station's settings name an instrument.
  if (!QSettings().value(QStringLiteral("station/instrument")).toString().trimmed().isEmpty()) addStationMenu();
  // F5 runs the verification, as the compute button does.
  action(nullptr, "RunAction", tr("运算"), QKeySequence(Qt::Key_F5), this, &TForm1::runFromKey);
  // The controls keep their designed places: the window grows by the menu bar's height.
  resize(width(), height() + bar->sizeHint().height());
}

void TForm1::runFromKey() {
  PageControl1->setCurrentWidget(TabSheet1);
  Button1->click();
}

// The About box shows the program's icon beside its name, version and licence.
void TForm1::about() {
  QMessageBox box(QMessageBox::NoIcon, platform::ApplicationTitle(QCoreApplication::applicationFilePath()),
                  tr("Vestrel %1\n工业铂电阻温度计检定计算\n\n许可：MIT\nQt %2")
                      .arg(QStringLiteral(VESTREL_VERSION), QString::fromLatin1(qVersion())),
                  QMessageBox::Ok, this);
  box.setIconPixmap(platform::ProgramIcon(64));
  box.exec();
}

// ---- records -------------------------------------------------------------------------------------

// The records page is made when it is first needed (its tab shown, or a command that reads its
// selection or filter), so that start-up does not wait for the list.
void TForm1::createRecordsPage() {
  PageControl1->setTabText(PageControl1->indexOf(TabSheet3), tr("检定记录"));
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
    if (PageControl1->widget(index) == TabSheet3) recordsPage();
  });
}

records::RecordsPage* TForm1::recordsPage() {
  if (recordsPage_) return recordsPage_;
  recordsPage_ = new records::RecordsPage(TabSheet3);
  recordsPage_->setObjectName(QStringLiteral("RecordsPage"));
  recordsPage_->setErrorBox([this](const QString& message) { messageBox_(message); });
  connect(recordsPage_, &records::RecordsPage::openRequested, records_.get(), &RecordCommands::openById);
  connect(recordsPage_, &records::RecordsPage::recordSelected, records_.get(), &RecordCommands::setRecordInView);
  connect(recordsPage_, &records::RecordsPage::issueRequested, records_.get(), &RecordCommands::issueById);
  recordsPage_->setDatabase(database_.get());
  recordsPage_->show();
  return recordsPage_;
}

// ---- the commands on kept records, which RecordCommands carries out (for the window's callers) ------

void TForm1::saveRecord() { records_->save(); }
void TForm1::openRecord(const record::VerificationRecord& record) { records_->open(record); }
void TForm1::exportPdf() { records_->exportPdf(); }
void TForm1::printRecord() { records_->print(); }
void TForm1::exportRecordsCsv() { records_->exportRecordsCsv(); }
void TForm1::issueCertificate() { records_->issueCertificate(); }
void TForm1::showCertificateRegister() { records_->showCertificateRegister(); }
qint64 TForm1::lastRecordId() const { return records_->lastRecordId(); }
qint64 TForm1::recordInView() const { return records_->recordInView(); }
void TForm1::setSaveDetails(std::function<bool(records::SaveRecordDialog&)> fill) {
  records_->saveDetails = std::move(fill);
}
void TForm1::setFileNameAsker(std::function<QString(const QString& suggested)> ask) {
  records_->askFileName = std::move(ask);
}
void TForm1::setPrinterChooser(report::PrinterChooser choose) { records_->choosePrinter = std::move(choose); }
void TForm1::setIssueDetails(std::function<bool(certificates::IssueDialog&)> fill) {
  records_->issueDetails = std::move(fill);
}
void TForm1::setRegisterRunner(std::function<void(certificates::RegisterDialog&)> run) {
  records_->registerRunner = std::move(run);
}

// ---- standards and equipment ----------------------------------------------------------------------

void TForm1::manageEquipment() {
  if (!database_) {
    messageBox_(tr("数据库不可用，无法管理配套设备。"));
    return;
  }
  standards::EquipmentDialog dialog(*database_, this);
  dialog.exec();
}

// 标准器 → 实验室设置…: the laboratory's settings, roster and standard sets, in its database. A
// change of the name shows in the status bar at once.
void TForm1::manageLaboratory() {
  if (!database_) {
    messageBox_(tr("数据库不可用，无法编辑实验室设置。"));
    return;
  }
  standards::LaboratoryDialog dialog(*database_, this);
  connect(&dialog, &standards::LaboratoryDialog::settingsChanged, this, &TForm1::useLaboratorySettings);
  dialog.exec();
}

// 检定 → 自动检定…, before the help menu; made once.
void TForm1::addStationMenu() {
  if (findChild<QAction*>(QStringLiteral("StationAction"))) return;
  auto* verification = new QMenu(tr("检定"), menuBar());
  verification->setObjectName(QStringLiteral("VerificationMenu"));
  auto* item = new QAction(tr("自动检定…"), this);
  item->setObjectName(QStringLiteral("StationAction"));
  connect(item, &QAction::triggered, this, &TForm1::openStation);
  verification->addAction(item);
  if (auto* help = menuBar()->findChild<QMenu*>(QStringLiteral("HelpMenu")))
    menuBar()->insertMenu(help->menuAction(), verification);
  else
    menuBar()->addMenu(verification);
}

// The station's window stays beside this one; a record it asks for opens here (its inputs in the
// first page, the run repeated, any different result named), and the records it kept are listed.
void TForm1::openStation() {
  addStationMenu();
  if (!stationWindow_) {
    stationWindow_ = new stationui::StationWindow(database_, this);
    stationWindow_->setMessageBox(messageBox_);
    stationWindow_->setQuestionBox(questionBox_);
    connect(stationWindow_, &stationui::StationWindow::openRecordRequested, this,
            [this](const record::VerificationRecord& record) {
              openRecord(record);
              show();
              raise();
              activateWindow();
            });
    connect(stationWindow_, &stationui::StationWindow::recordsKept, this, [this] {
      if (recordsPage_) recordsPage_->refresh();
    });
  }
  stationWindow_->show();
  stationWindow_->raise();
  stationWindow_->activateWindow();
}

void TForm1::manageStandards() {
  if (!database_) {
    messageBox_(tr("数据库不可用，标准器只有内置的两支。"));
    return;
  }
  standards::StandardsDialog dialog(*database_, decimalSeparator(), this);
  connect(&dialog, &standards::StandardsDialog::standardsChanged, this, &TForm1::reloadStandards);
  dialog.exec();
}

QString TForm1::laboratoryName() const {
  return findChild<QLabel*>(QStringLiteral("StatusPanel"))->text();
}
