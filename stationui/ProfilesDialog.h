// The instrument profiles as data: the built-in profiles and the laboratory's own (kept in the
// database by name), each with its command templates and the habits of its line (line ends, the
// reply pattern, overloads, the commands of the start, the wait and the readings thrown away after
// a switch, the timeout and retries, the settle time, the longest reply, the channel pattern). A
// built-in profile is shown as it is; the operator copies it (or a laboratory's one), edits the
// copy, checks it (instruments::CheckProfile names what is wrong) and stores it in the database
// (the station room's KeepProfile: a built-in name is refused, a laboratory's profile of the same
// name replaced after a question). A profile is imported from, and exported to, a file in its JSON
// text form, the form vestrel-cli profile import and export read and write.
#pragma once

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

#include "db/Database.h"
#include "instruments/Profile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace stationui {

class ProfilesDialog : public QDialog {
  Q_OBJECT

 public:
  // database: where the laboratory's profiles are kept; none: the built-in ones only, nothing stored.
  explicit ProfilesDialog(db::Database* database, QWidget* parent = nullptr);
  ~ProfilesDialog() override;

  // The boxes that wait for the operator; tests put recorders or answers in their place.
  using MessageBox = std::function<void(const QString& message)>;
  using QuestionBox = std::function<bool(const QString& question)>;
  void setMessageBox(MessageBox box) { messageBox_ = std::move(box); }
  void setQuestionBox(QuestionBox box) { questionBox_ = std::move(box); }

  // Reads the laboratory's profiles again; the selection stays on the same name where it can.
  void reload();
  // The profile listed under that name (built-in or the laboratory's); false when there is none.
  bool select(const QString& name);
  QString selectedName() const;
  // The names listed: the built-in ones first, then the laboratory's.
  QStringList names() const;

  // The buttons' actions. copySelected: the selected profile into the form as an editable copy
  // under a new name. checkEdited: the form's profile checked; says what is wrong or that it is
  // fine; true when it is. storeEdited: the form's profile checked and kept in the database; true
  // when it was stored.
  void copySelected();
  bool checkEdited();
  bool storeEdited();

  // The profile of a file in its text form into the form, as an editable copy (stored only when
  // the operator stores it); the form's profile, checked, into a file in its text form (written
  // beside it and put in its place only when whole). False, with a message, when the file cannot be
  // read or written or the profile is refused.
  bool importFrom(const QString& path);
  bool exportTo(const QString& path);

  // The profile the form shows, as typed (the no-error replies, the commands of the start and the
  // overloads one per line).
  instruments::Profile edited() const;
  // Whether the form can be edited (a copy, or a laboratory's profile).
  bool editable() const;

 signals:
  // A profile was stored.
  void profilesChanged();

 private:
  struct Entry {
    QString name;
    bool builtIn = false;
    std::optional<instruments::Profile> profile;  // none: the kept text cannot be read
    QString problem;                              // why not
  };
  void showProfile(const instruments::Profile& profile, bool canEdit);
  void selectionChanged();
  void setEditable(bool canEdit);

  db::Database* database_;
  QList<Entry> entries_;
  // The laboratory's profile the form was loaded from, empty for a copy or a built-in one.
  QString loadedName_;
  MessageBox messageBox_;
  QuestionBox questionBox_;

  QListWidget* list_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* identify_ = nullptr;
  QLineEdit* selectChannel_ = nullptr;
  QLineEdit* readResistance_ = nullptr;
  QLineEdit* readErrors_ = nullptr;
  QPlainTextEdit* noError_ = nullptr;
  QLineEdit* setPoint_ = nullptr;
  QLineEdit* readSetPoint_ = nullptr;
  QLineEdit* readTemperature_ = nullptr;
  QPlainTextEdit* init_ = nullptr;
  QComboBox* commandEnd_ = nullptr;
  QComboBox* replyEnd_ = nullptr;
  QLineEdit* replyPattern_ = nullptr;
  QPlainTextEdit* overload_ = nullptr;
  QLineEdit* channelPattern_ = nullptr;
  QSpinBox* switchDelay_ = nullptr;
  QSpinBox* discard_ = nullptr;
  QSpinBox* timeout_ = nullptr;
  QSpinBox* retries_ = nullptr;
  QSpinBox* settle_ = nullptr;
  QSpinBox* maxReply_ = nullptr;
  QLabel* note_ = nullptr;
  QPushButton* importButton_ = nullptr;
  QPushButton* exportButton_ = nullptr;
  QPushButton* copyButton_ = nullptr;
  QPushButton* checkButton_ = nullptr;
  QPushButton* storeButton_ = nullptr;
  bool editable_ = false;
};

}  // namespace stationui
