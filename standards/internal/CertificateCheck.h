// What the operator typed for a calibration certificate (and, for a new standard, its serial
// number), checked before anything is stored. No widgets: the rules can be tested on their own.
//
// Numbers are read by the window's number-text rules with the window's decimal symbol; the value
// kept is the extended value read, rounded to double. A refusal names the value and says why; its
// text is for the operator (translatable, context "CertificateCheck").
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>

#include "db/Standards.h"

namespace standards {

// The texts of the certificate form, as typed.
struct CertificateInput {
  QString serial;  // a new standard only
  QString grade;   // a new standard only, free text, may be empty
  QString a8, b8, rtp, w100;
  QString number;      // free text, may be empty
  QString calibrated;  // yyyy-MM-dd, empty: not given
  QString due;         // yyyy-MM-dd, empty: not given
  QString note;        // free text
};

// The value a refusal is about.
enum class Field { Serial, A8, B8, Rtp, W100, Number, Calibrated, Due, Note };

// The operator's name of a value ("序列号", "a8", "校准日期" ...).
QString FieldName(Field field);

struct Refusal {
  Field field;
  QString reason;  // a whole sentence that names the value
};

// A certificate that passed every rule, or the first rule it broke (in the order of the form:
// serial, a8, b8, Rtp, W100, the dates).
struct CertificateCheck {
  db::Certificate certificate;  // id, standardId and usedByRecord left at their defaults
  std::optional<Refusal> refusal;
  bool accepted() const { return !refusal.has_value(); }
};

// The rules of a certificate: a8, b8, Rtp and W100 are numbers by the number-text rules with the
// separator sep, within the range of a double, with Rtp > 0, W100 > 1 and b8 != 0; a date, when
// given, is a real calendar date written yyyy-MM-dd (spaces around it ignored); when both dates are
// given the due date is after the calibration date. Number and note are kept exactly as typed.
CertificateCheck CheckCertificate(const CertificateInput& input, const QString& sep);

// A new certificate: the certificate's rules, then its number (not blank) and its due date (given):
// a certificate the laboratory adds is one it can trace. A change of a certificate keeps the rules
// of CheckCertificate, so that one kept without them can be completed step by step.
CertificateCheck CheckNewCertificate(const CertificateInput& input, const QString& sep);

// A new standard: the serial is not blank and not taken, then a new certificate's rules. The serial
// is kept exactly as typed. It is taken when an existing serial (retired ones included) equals it
// once spaces around both are dropped and case is ignored: the main window picks a standard by
// what the operator types, ignoring case, so two such serials could not be told apart there.
CertificateCheck CheckNewStandard(const CertificateInput& input, const QString& sep,
                                  const QStringList& existingSerials);

// The serial rule alone: nothing when the serial may be used.
std::optional<Refusal> CheckSerial(const QString& serial, const QStringList& existingSerials);

// A number as the form shows it for editing: the general text of the number-text rules when it
// reads back as exactly the same double, otherwise as many significant digits as it takes
// (at most 19, which always read back exactly). Saving an edited certificate therefore never
// changes a value the operator did not touch.
QString EditableNumberText(double value, const QString& sep);

}  // namespace standards
