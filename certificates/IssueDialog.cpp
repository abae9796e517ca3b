#include "certificates/IssueDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>
#include <exception>

#include "certificates/Contents.h"
#include "certificates/DocumentPages.h"
#include "certificates/IssueChecks.h"
#include "db/Records.h"
#include "platform/TryShowingFailure.h"

namespace certificates {
namespace {

// The document's name in the window's language.
QString KindName(const QString& kind) {
  return kind == QLatin1String(db::kCertificateKind) ? IssueDialog::tr("检定证书")
                                                     : IssueDialog::tr("检定结果通知书");
}

// An item a correction changes, in the window's language.
QString ItemName(const QString& item) {
  if (item == QLatin1String("serial")) return IssueDialog::tr("被检编号");
  if (item == QLatin1String("client")) return IssueDialog::tr("送检单位");
  if (item == QLatin1String("sensor")) return IssueDialog::tr("分度号");
  return IssueDialog::tr("准确度等级");
}

QLineEdit* MakeEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

}  // namespace

IssueDialog::IssueDialog(const record::VerificationRecord& record, const db::Document* replacing,
                         const Signatures& names, QWidget* parent)
    : QDialog(parent), replacing_(replacing != nullptr), shownRecord_(record.id) {
  setObjectName(QStringLiteral("IssueDialog"));
  setWindowTitle(replacing_ ? tr("更正证书") : tr("签发证书"));
  const bool certificate = KindFor(record) == QLatin1String(db::kCertificateKind);

  auto* summary = new QLabel(this);
  summary->setObjectName(QStringLiteral("IssueSummary"));
  summary->setTextFormat(Qt::PlainText);
  summary->setWordWrap(true);
  QString text = tr("记录 %1：被检编号 %2，送检单位 %3，结论 %4。")
                     .arg(record.id)
                     .arg(record.serial, record.client.isEmpty() ? tr("（未填）") : record.client,
                          record.overallVerdict);
  text += QLatin1Char('\n');
  text += certificate ? tr("将签发%1。").arg(KindName(QString::fromLatin1(db::kCertificateKind)))
                      : tr("将签发%1，列出 %2 项不合格项目。")
                            .arg(KindName(QString::fromLatin1(db::kNoticeKind)))
                            .arg(FailedItems(record).size());
  if (replacing_) text += QLatin1Char('\n') + tr("新编号代替 %1，原件标记为已被替代。").arg(replacing->number);
  summary->setText(text);

  verifierEdit_ = MakeEdit(QStringLiteral("IssueVerifierEdit"), this);
  checkerEdit_ = MakeEdit(QStringLiteral("IssueCheckerEdit"), this);
  approverEdit_ = MakeEdit(QStringLiteral("IssueApproverEdit"), this);
  problemLabel_ = new QLabel(this);
  problemLabel_->setObjectName(QStringLiteral("IssueProblemLabel"));
  problemLabel_->setTextFormat(Qt::PlainText);
  QPalette look = problemLabel_->palette();
  look.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
  problemLabel_->setPalette(look);

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons_->setObjectName(QStringLiteral("IssueButtons"));
  buttons_->button(QDialogButtonBox::Ok)->setText(tr("签发"));
  buttons_->button(QDialogButtonBox::Cancel)->setText(tr("取消"));

  // The verifier and the checker are the record's and are shown, not typed; a record kept with no
  // checker takes the checker given here.
  verifierEdit_->setReadOnly(true);
  if (!record.checker.trimmed().isEmpty()) checkerEdit_->setReadOnly(true);
  recordVerifier_ = record.operatorName.trimmed();
  recordChecker_ = record.checker.trimmed();

  auto* form = new QFormLayout;
  form->addRow(tr("检定员："), verifierEdit_);
  form->addRow(tr("核验员："), checkerEdit_);
  form->addRow(tr("批准人："), approverEdit_);
  if (replacing_) {
    reasonEdit_ = MakeEdit(QStringLiteral("IssueReasonEdit"), this);
    form->addRow(tr("更正原因："), reasonEdit_);
    connect(reasonEdit_, &QLineEdit::textChanged, this, [this] { update(); });
    // The record the correction is issued from: this one, or a corrected record saved after the
    // wrong one was voided.
    recordEdit_ = MakeEdit(QStringLiteral("IssueRecordEdit"), this);
    recordEdit_->setText(QString::number(record.id));
    recordEdit_->setToolTip(tr("出具更正的记录号：本记录，或作废错误记录后重新保存的记录"));
    form->addRow(tr("出自记录："), recordEdit_);
    connect(recordEdit_, &QLineEdit::textChanged, this, [this] { update(); });
  }
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addLayout(form);
  layout->addWidget(problemLabel_);
  layout->addWidget(buttons_);
  setMinimumWidth(440);

  for (QLineEdit* edit : {verifierEdit_, checkerEdit_, approverEdit_})
    connect(edit, &QLineEdit::textChanged, this, [this] { update(); });
  connect(buttons_, &QDialogButtonBox::accepted, this, &IssueDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
  setSignatures(names);
  update();
}

Signatures IssueDialog::signatures() const {
  return {verifierEdit_->text().trimmed(), checkerEdit_->text().trimmed(),
          approverEdit_->text().trimmed()};
}

qint64 IssueDialog::recordId() const {
  if (!recordEdit_) return shownRecord_;
  bool ok = false;
  const qint64 id = recordEdit_->text().trimmed().toLongLong(&ok);
  return ok && id > 0 ? id : 0;
}

void IssueDialog::setRecordId(qint64 id) {
  if (recordEdit_) recordEdit_->setText(QString::number(id));
}

QString IssueDialog::reason() const { return reasonEdit_ ? reasonEdit_->text().trimmed() : QString(); }

void IssueDialog::setSignatures(const Signatures& names) {
  // The record's own names stand whatever was remembered or given.
  verifierEdit_->setText(recordVerifier_.isEmpty() ? names.verifier : recordVerifier_);
  checkerEdit_->setText(recordChecker_.isEmpty() ? names.checker : recordChecker_);
  approverEdit_->setText(names.approver);
}

bool IssueDialog::checkerTyped() const { return recordChecker_.isEmpty(); }

void IssueDialog::setReason(const QString& reason) {
  if (reasonEdit_) reasonEdit_->setText(reason);
}

QString IssueDialog::problem() const {
  switch (CheckSignatures(signatures())) {
    case SignatureFault::NoVerifier:
      return tr("请填写检定员。");
    case SignatureFault::NoChecker:
      return tr("请填写核验员。");
    case SignatureFault::NoApprover:
      return tr("请填写批准人。");
    case SignatureFault::CheckerIsVerifier:
      return tr("核验员不能与检定员为同一人。");
    case SignatureFault::ApproverIsVerifier:
      return tr("批准人不能与检定员为同一人。");
    case SignatureFault::None:
      break;
  }
  if (replacing_ && reason().isEmpty()) return tr("请填写更正原因。");
  if (replacing_ && recordId() == 0) return tr("请填写出具更正的记录号。");
  return {};
}

void IssueDialog::update() {
  const QString said = problem();
  problemLabel_->setText(said);
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(said.isEmpty());
}

void IssueDialog::accept() {
  if (!problem().isEmpty()) return;
  QDialog::accept();
}

std::optional<db::Document> IssueInWindow(db::Database& database,
                                          const record::VerificationRecord& record,
                                          const db::Document* replacing, const WindowIssuing& with) {
  // A document in force stands on the record: the client holds it. The operator learns so before
  // any name is typed, and may issue the correction that replaces it instead.
  std::optional<db::Document> inForce;
  if (!replacing) {
    db::DocumentFilter filter;
    filter.recordId = record.id;
    filter.inForceOnly = true;
    QList<db::RegisterEntry> found;
    if (!platform::TryShowingFailure([&] { found = db::ReadRegister(database, filter); }, with.message))
      return std::nullopt;
    if (!found.isEmpty()) {
      inForce = found.front().document;
      const QString said = IssueDialog::tr("记录 %1 已签发%2 %3，仍然有效。")
                               .arg(record.id)
                               .arg(KindName(inForce->kind), inForce->number);
      if (!with.ask) {
        with.message(said + IssueDialog::tr("要更正它，请在证书台账中选中它并点“更正…”。"));
        return std::nullopt;
      }
      if (!with.ask(said + IssueDialog::tr("要签发更正，替代 %1 吗？").arg(inForce->number))) return std::nullopt;
      replacing = &*inForce;
    }
  }
  QSettings settings;
  IssueDialog dialog(record, replacing, RememberedSignatures(settings));
  if (!with.fillDialog(dialog)) return std::nullopt;
  // A correction from another record is issued, and printed, from that record.
  std::optional<record::VerificationRecord> other;
  if (dialog.recordId() != record.id) {
    if (!platform::TryShowingFailure([&] { other = db::ReadRecord(database, dialog.recordId()); }, with.message))
      return std::nullopt;
    if (!other) {
      with.message(IssueDialog::tr("找不到记录 %1，未签发。").arg(dialog.recordId()));
      return std::nullopt;
    }
  }
  const record::VerificationRecord& from = other ? *other : record;
  IssueRequest request;
  request.recordId = from.id;
  // The verifier and the checker shown are the record's; only a checker typed for a record kept
  // without one, and the approver, are given.
  const Signatures typed = dialog.signatures();
  request.names = {QString(), dialog.checkerTyped() ? typed.checker : QString(), typed.approver};
  request.replaces = replacing ? replacing->id : 0;
  request.reason = dialog.reason();
  if (replacing) {
    // A correction of another thermometer goes through only when the operator confirms each item
    // it changes, listed old → new; serial and client both changed is refused (by CheckIssue).
    std::optional<record::VerificationRecord> before;
    if (!platform::TryShowingFailure([&] { before = db::ReadRecord(database, replacing->recordId); }, with.message))
      return std::nullopt;
    const QList<CorrectionChange> changes = before ? CorrectionChanges(*before, from) : QList<CorrectionChange>();
    QStringList items;
    for (const CorrectionChange& change : changes) items << change.item;
    const bool both = items.contains(QStringLiteral("serial")) && items.contains(QStringLiteral("client"));
    if (!changes.isEmpty() && !both) {
      QString question = IssueDialog::tr("记录 %1 与 %2 的记录不同：").arg(from.id).arg(replacing->number);
      for (const CorrectionChange& change : changes)
        question += QLatin1Char('\n') + IssueDialog::tr("%1：%2 → %3").arg(ItemName(change.item), change.before, change.after);
      question += QLatin1Char('\n') + IssueDialog::tr("确认这些项目已更正，并签发更正吗？");
      if (!with.ask) {
        with.message(question);
        return std::nullopt;
      }
      if (!with.ask(question)) return std::nullopt;
    }
    request.changed = items;
  }
  db::Document issued;
  if (!platform::TryShowingFailure([&] { issued = Issue(database, request, ReadSettings(database)); }, with.message))
    return std::nullopt;
  RememberSignatures(settings, typed);
  const QString path = with.pdfPath(PdfFileName(issued));
  if (!path.isEmpty()) {
    try {
      WriteKeptPdf(database, path, issued, from);
    } catch (const std::exception& error) {
      with.message(IssueDialog::tr("%1 %2 已签发，但其 PDF 未能写出：%3\n可在证书台账中再次导出。")
                       .arg(KindName(issued.kind), issued.number, QString::fromUtf8(error.what())));
    }
  }
  return issued;
}

}  // namespace certificates
