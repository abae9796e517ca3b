// What the windows need of the desktop around them: the application's title, the error, message and
// question boxes (the window's and a dialog's), the message box of the maths library, the decimal
// symbol of the regional settings, and the faces that stand in for the fonts the layout names.
#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

class QWidget;

namespace platform {

// The application's title: the program file's name up to its first full stop, every character after
// the first in lower case ("/opt/VESTREL.EXE" -> "Vestrel").
QString ApplicationTitle(const QString& programFilePath);

// The text of the error box: the message, with a full stop added when the message is not empty and
// its last character sorts after "." (every message of this program ends in a letter).
QString ErrorBoxText(const QString& message);

// The modal error box: the text, the application's title as caption, an error icon, one OK button.
void ShowErrorBox(QWidget* parent, const QString& message);

// A modal information box: the text, the application's title as caption, one OK button.
void ShowMessageBox(QWidget* parent, const QString& message);

// A modal question box: the text, the application's title as caption, the buttons Yes and No (No
// the default, so that Enter does not confirm by accident); true for Yes.
bool AskQuestion(QWidget* parent, const QString& question);

// A dialog's own boxes, captioned with its title (or the name its page goes by), the text as it is:
// an error box with an error icon and one OK button, and a Yes/No question with No the default;
// true for Yes. The dialogs' boxes that wait for the operator start as these.
void ShowDialogErrorBox(QWidget* parent, const QString& caption, const QString& message);
bool AskDialogQuestion(QWidget* parent, const QString& caption, const QString& question);

// The program's icon (packaging/org.vestrel.Vestrel.svg, embedded in the program) drawn size × size
// pixels large.
QPixmap ProgramIcon(int size);

// The maths library's own message box: the text ("pow: DOMAIN error" ...), the program file's name
// with its extension as caption, an error icon, one OK button.
void ShowMathErrorBox(const QString& text);

// Runs the program's start-up and message loop. An error that escapes them is shown by errorBox
// (an empty text for an error without a message) and the program ends with exit code 1, so a
// start that failed is never reported as a success; otherwise the loop's own exit code is returned.
int RunStartUp(const std::function<int()>& startAndRun,
               const std::function<void(const QString& message)>& errorBox);

// The decimal symbol of the user's regional settings, as one character; a full stop when the
// settings give none.
QString SystemDecimalSeparator();

// Maps the layout's font families to installed faces and picks a style that honours the layout's
// colours. Call once, after the application object exists and before the window is created.
void SetUpLookAndFeel();

}  // namespace platform
