#include "platform/Platform.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <exception>

#include "verification/ErrorText.h"

namespace platform {

QString ApplicationTitle(const QString& programFilePath) {
  QString name = QFileInfo(programFilePath).fileName();
  const qsizetype dot = name.indexOf(QLatin1Char('.'));
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

QString ErrorBoxText(const QString& message) {
  return QString::fromStdString(verification::ErrorBoxText(message.toStdString()));
}

void ShowErrorBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(QCoreApplication::applicationFilePath()),
                  ErrorBoxText(message), QMessageBox::Ok, parent);
  box.exec();
}

void ShowMessageBox(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Warning, ApplicationTitle(QCoreApplication::applicationFilePath()),
                  message, QMessageBox::Ok, parent);
  box.exec();
}

bool AskQuestion(QWidget* parent, const QString& question) {
  return AskDialogQuestion(parent, ApplicationTitle(QCoreApplication::applicationFilePath()), question);
}

void ShowDialogErrorBox(QWidget* parent, const QString& caption, const QString& message) {
  QMessageBox box(QMessageBox::Critical, caption, message, QMessageBox::Ok, parent);
  box.exec();
}

bool AskDialogQuestion(QWidget* parent, const QString& caption, const QString& question) {
  QMessageBox box(QMessageBox::Question, caption, question, QMessageBox::Yes | QMessageBox::No, parent);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

QPixmap ProgramIcon(int size) {
  QPixmap icon(size, size);
  icon.fill(Qt::transparent);
  QSvgRenderer drawing(QStringLiteral(":/icons/org.vestrel.Vestrel.svg"));
  QPainter painter(&icon);
  drawing.render(&painter);
  return icon;
}

void ShowMathErrorBox(const QString& text) {
  QMessageBox box(QMessageBox::Critical,
                  QFileInfo(QCoreApplication::applicationFilePath()).fileName(), text,
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

int RunStartUp(const std::function<int()>& startAndRun,
               const std::function<void(const QString& message)>& errorBox) {
  try {
    return startAndRun();
  } catch (const std::exception& error) {
    errorBox(QString::fromUtf8(error.what()));
  } catch (...) {
    errorBox(QString());
  }
  return 1;
}

QString SystemDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  if (point.isEmpty()) return QStringLiteral(".");
  // One character, also when it lies outside the basic plane.
  return point.left(point.front().isHighSurrogate() && point.size() > 1 ? 2 : 1);
}

void SetUpLookAndFeel() {
  // The layout names the fonts of the laboratory's Windows desktop; draw them with the closest
  // faces that a Debian desktop has (a CJK serif for the Song face, a plain sans for the UI face).
  QFont::insertSubstitutions(QStringLiteral("宋体"),
                             {QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC"),
                              QStringLiteral("Liberation Sans")});
  // Fusion draws the field colours of the layout's palettes on every desktop.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

}  // namespace platform
