// A seeded monkey in the real window: thousands of random actions -- texts of every kind typed into
// every editable field, picks in the three lists, typing into the standard box, the check box, the
// compute button and both fill buttons -- with what the window promises checked after each one.
//
// The seed is printed. VESTREL_MONKEY_SEED repeats or varies it, VESTREL_MONKEY_ACTIONS sets the
// number of actions (default 10000), VESTREL_MONKEY_SECONDS the time bound (default 60 s) after
// which the monkey stops early and says how far it got. On a failure the last actions are printed;
// VESTREL_MONKEY_TRACE=1 prints every action as it goes.
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QtTest/QTest>
#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "calc/Extended.h"
#include "calc/Fault.h"
#include "calc/Industrial.h"
#include "numbertext/NumberText.h"
#include "calc/Standard.h"
#include "calc/Tolerances.h"
#include "tests/ui/WindowFixture.h"

namespace {

using Clock = std::chrono::steady_clock;
// The visible state of the window: every edit field's and label's text, every list's selection,
// the check box; by control name.
using State = QMap<QString, QString>;

constexpr unsigned long long kDefaultSeed = 20240229;
constexpr unsigned long long kDefaultActions = 10000;
constexpr unsigned long long kDefaultSeconds = 60;
constexpr auto kHangLimit = std::chrono::seconds(30);  // for one action
constexpr std::size_t kLogLength = 20;

// ---- the window's fields ----

// A reading grid: its four columns from row 1 to row 6, and the usual reading of each column.
struct Grid {
  const char* fields[4][6];
  double readings[4];
};
const Grid kFourWire{{{"Edit36", "Edit38", "Edit40", "Edit39", "Edit42", "Edit41"},
                      {"Edit37", "Edit43", "Edit44", "Edit45", "Edit46", "Edit47"},
                      {"Edit48", "Edit49", "Edit50", "Edit51", "Edit52", "Edit53"},
                      {"Edit59", "Edit58", "Edit57", "Edit56", "Edit55", "Edit54"}},
                     {25.947, 36.1368, 100.0011, 138.501}};
const Grid kThreeWireA{{{"Edit60", "Edit62", "Edit64", "Edit63", "Edit66", "Edit65"},
                        {"Edit61", "Edit67", "Edit68", "Edit69", "Edit70", "Edit71"},
                        {"Edit72", "Edit73", "Edit74", "Edit75", "Edit76", "Edit77"},
                        {"Edit83", "Edit82", "Edit81", "Edit80", "Edit79", "Edit78"}},
                       {25.947, 36.1368, 100.0031, 138.5135}};
const Grid kThreeWireB{{{"Edit84", "Edit86", "Edit88", "Edit87", "Edit90", "Edit89"},
                        {"Edit85", "Edit91", "Edit92", "Edit93", "Edit94", "Edit95"},
                        {"Edit96", "Edit97", "Edit98", "Edit99", "Edit100", "Edit101"},
                        {"Edit107", "Edit106", "Edit105", "Edit104", "Edit103", "Edit102"}},
                       {25.947, 36.1368, 100.0051, 138.526}};
const Grid* const kGrids[] = {&kFourWire, &kThreeWireA, &kThreeWireB};
// The fill buttons write the column means into these fields, in this order.
const char* const kFillTargets[] = {"Edit1", "Edit3", "Edit2", "Edit4"};

// The readings of the verification run, with their usual values.
struct Reading {
  const char* field;
  double usual;
};
const Reading kReadings[] = {{"Edit1", 25.947},  {"Edit2", 100.0011}, {"Edit3", 36.1368},
                             {"Edit4", 138.501}, {"Edit5", 37.65855}, {"Edit6", 146.28}};

const char* const kOutputs[] = {"Edit7",  "Edit8",  "Edit9",  "Edit10", "Edit11", "Edit12",
                                "Edit13", "Edit14", "Edit15", "Edit16", "Edit17", "Edit18",
                                "Edit19", "Edit20", "Edit21", "Edit22", "Edit23", "Edit24",
                                "Edit25", "Edit26", "Edit27", "Edit28", "Edit29", "Edit30",
                                "Edit31", "Edit32", "Edit33", "Edit34"};
// What a run has written when it reads the 100 °C row, and the third-point row.
const QStringList kRowZero{"Edit10", "Edit11", "Edit20"};
const QStringList kRowsZeroAndHundred = kRowZero + QStringList{"Edit9", "Edit12", "Edit21"};

const char* const kFourDecimalFields[] = {"Edit10", "Edit11", "Edit20", "Edit9",  "Edit12",
                                          "Edit21", "Edit8",  "Edit13", "Edit22", "Edit23",
                                          "Edit24", "Edit25", "Edit26", "Edit27", "Edit28"};
const char* const kVerdictFields[] = {"Edit17", "Edit18", "Edit29", "Edit30", "Edit31", "Edit34"};
const char* const kGeneralFields[] = {"Edit14", "Edit15", "Edit19", "Edit33", "Edit16"};

const QStringList kCertificateLabels{"Label27", "Label28", "Label29", "Label30"};
const char* const kCaptions[calc::kBuiltInCount][4] = {
    {"a8 = -2.413E-4", "b8 = -2.8E-5", "Rtp = 25.9476", "W100= 1.39267"},
    {"a8 = -2.161E-4", "b8 = -5.63E-5", "Rtp = 25.2826", "W100= 1.39268"}};

const QStringList kFaults{"Floating point division by zero", "Invalid floating point operation",
                          "Floating point overflow"};
const char* const kCountRefused = "Reading count must be a whole number from 1 to 6";
const QStringList kMathReports{"pow: DOMAIN error", "log: DOMAIN error", "log: SING error",
                               "exp: OVERFLOW error"};

// Texts at and beyond the edges of the number rules.
const char* const kOddTexts[] = {
    "",        " ",       "   ",       "\t",         "\t25.947",    "25.947\t", "+",
    "-",       ".",       "-.",        "+.",         ",",           "e",        "E5",
    "1e",      "1E+",     "1e-",       "1e-1",       "2.5947E1",    "1e400",    "-1e400",
    "1e5000",  "1e-5000", "1e-400",    "1e499",      "1e500",       "1E4931",   "1E4933",
    "1e308",   "1.8e308", "-1.8e308",  "1e-320",     "0",           "-0",       "0.0",
    "00000",   "25,947",  "1,000",     "25.947x",    "25 947",      "2 5.947",  "--1",
    "+-1",     "0x10",    "$10",       "$",          "0x",          "INF",      "NAN",
    "-INF",    "inf",     "nan",       "１２３",     "二十五",      "温度计",   "合格",
    "25。947", "٢٥",      "𝟐𝟓",        "1e--1",      " 4",          "4 ",       "4.0",
    "-4",      "7",       "$FFFFFFFF", "2147483648", "-2147483648", "0",        "-1"};
// Reading counts as an operator types them.
const char* const kCounts[] = {"4",  "4",  "4",  "1",   "2",  "3", "5",  "6", " 4",
                               "+4", "04", "$4", "0x6", "X3", "0", "-4", "7"};
// Keys for the standard box; ← Backspace, ⏎ Return, ⎋ Escape, ↑ and ↓ the arrow keys.
const char* const kStandardKeys[] = {"7056", "900511", "9",  "7",  "70", "90051",   "9005x",
                                     "55",   "x",      "中", "←",  "←←", "←←←←←←←", "⏎",
                                     "⎋",    "↓",      "↑",  "↓↓", "7←9"};

unsigned long long envNumber(const char* name, unsigned long long fallback) {
  bool ok = false;
  const qulonglong n = qgetenv(name).toULongLong(&ok);
  return ok ? n : fallback;
}

// A text as the log shows it: quoted, tabs visible, long texts shortened.
QString shown(const QString& value) {
  QString s = value;
  s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
  if (s.size() > 80) s = s.left(60) + QStringLiteral("…(%1 chars)").arg(value.size());
  return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Types the keys as key events, one after the other.
void typeKeys(QWidget* target, const QString& keys) {
  for (const QChar key : keys) {
    const char16_t c = key.unicode();
    if (c == u'←')
      QTest::keyClick(target, Qt::Key_Backspace);
    else if (c == u'⏎')
      QTest::keyClick(target, Qt::Key_Return);
    else if (c == u'⎋')
      QTest::keyClick(target, Qt::Key_Escape);
    else if (c == u'↑')
      QTest::keyClick(target, Qt::Key_Up);
    else if (c == u'↓')
      QTest::keyClick(target, Qt::Key_Down);
    else if (c >= 0x20 && c < 0x7f)
      QTest::keyClick(target, static_cast<char>(c));
    else
      QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(key), Qt::NoModifier);
  }
}
bool isNavigation(QChar key) { return QStringLiteral("⏎⎋↑↓").contains(key); }

// ---- the log of the last actions, and a watchdog on it ----

// Keeps the last actions for the failure message. A thread watches the action in progress and, when
// it does not end within the hang limit, prints the log and aborts the process.
class ActionLog {
 public:
  explicit ActionLog(bool trace) : trace_(trace), watchdog_([this] { watch(); }) {}
  ~ActionLog() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    watchdog_.join();
  }
  ActionLog(const ActionLog&) = delete;
  ActionLog& operator=(const ActionLog&) = delete;

  void setHeader(const std::string& header) {
    const std::lock_guard lock(mutex_);
    header_ = header;
  }
  void start(const QString& action) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(QStringLiteral("#%1 %2").arg(++count_).arg(action).toStdString());
    if (lines_.size() > kLogLength) lines_.pop_front();
    started_ = Clock::now();
    busy_ = true;
    if (trace_) std::cerr << lines_.back() << std::endl;
  }
  void finish(const QString& outcome) {
    const std::lock_guard lock(mutex_);
    lines_.back() += " -> " + outcome.toStdString();
    busy_ = false;
    if (trace_) std::cerr << "  -> " << outcome.toStdString() << std::endl;
  }
  std::string dump() const {
    const std::lock_guard lock(mutex_);
    return dumpLocked();
  }

 private:
  std::string dumpLocked() const {
    std::string text = header_ + "\nlast actions:\n";
    for (const std::string& line : lines_) text += "  " + line + "\n";
    return text;
  }
  void watch() {
    std::unique_lock lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; })) {
      if (busy_ && Clock::now() - started_ > kHangLimit) {
        std::cerr << "the last action did not end within " << kHangLimit.count() << " s\n"
                  << dumpLocked() << std::flush;
        std::abort();
      }
    }
  }

  const bool trace_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> lines_;
  std::string header_;
  int count_ = 0;
  Clock::time_point started_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread watchdog_;  // last: starts when everything it reads exists
};

// ---- the monkey ----

class MonkeyTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
      if (edit->objectName().startsWith(QLatin1String("Edit"))) edits_[edit->objectName()] = edit;
    for (QLabel* label : form->findChildren<QLabel*>())
      if (label->objectName().startsWith(QLatin1String("Label"))) labels_ << label;
    sensor_ = find<QComboBox>("ComboBox1");
    accuracy_ = find<QComboBox>("ComboBox2");
    standard_ = find<QComboBox>("ComboBox3");
    measured_ = find<QCheckBox>("CheckBox1");
    ASSERT_TRUE(sensor_ && accuracy_ && standard_ && measured_);

    sep_ = form->decimalSeparator();
    const QString sep = QRegularExpression::escape(sep_);
    fourDecimals_.setPattern(QStringLiteral("^-?[0-9]+%1[0-9]{4}$").arg(sep));
    elevenDecimals_.setPattern(QStringLiteral("^-?[0-9]+%1[0-9]{11}$").arg(sep));
    // The general format of a number of 1E18 or more: up to 15 significant digits.
    largeGeneral_.setPattern(QStringLiteral("^-?[1-9](%1[0-9]{0,13}[1-9])?E[1-9][0-9]+$").arg(sep));

    for (const Reading& reading : kReadings) usual_[reading.field] = reading.usual;
    for (const Grid* grid : kGrids)
      for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 6; ++row) {
          usual_[grid->fields[column][row]] = grid->readings[column];
          if (row >= 4) spareRows_ << grid->fields[column][row];
        }
    // Every editable field of the window gets texts.
    QStringList editable;
    for (QLineEdit* edit : std::as_const(edits_))
      if (!edit->isReadOnly()) editable << edit->objectName();
    QStringList covered = usual_.keys() + QStringList{"Edit108", "Edit109"};
    editable.sort();
    covered.sort();
    ASSERT_EQ(editable, covered);
    for (const Grid* grid : kGrids)
      for (const auto& column : grid->fields)
        for (const char* name : column) gridFields_ << name;

    form->show();
  }

  // ---- random choices ----

  int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned long long>(n)); }
  template <typename T, std::size_t N>
  const T& pickFrom(const T (&items)[N]) {
    return items[pick(static_cast<int>(N))];
  }
  double uniform() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }
  bool chance(double p) { return uniform() < p; }

  // A reading near the usual value, as an operator might type it: mostly a small change, now and
  // then a large one, in fixed or exponent form, with blanks or a sign around it.
  QString readingText(double usual) {
    static const double kSpreads[] = {0, 1e-6, 1e-4, 1e-2, 0.5, 3};
    static const double kScales[] = {0, -1, 1e-300, 1e-5, 1e6, 1e300};
    double v = usual * (1 + pickFrom(kSpreads) * (2 * uniform() - 1));
    if (chance(0.04)) v *= pickFrom(kScales);
    QString s = chance(0.1) ? QString::number(v, 'e', pick(10)) : QString::number(v, 'f', pick(9));
    s.replace(QLatin1Char('.'), sep_);
    if (chance(0.05) && !s.startsWith(QLatin1Char('-'))) s.prepend(QLatin1Char('+'));
    if (chance(0.1)) s.prepend(QString(1 + pick(3), QLatin1Char(' ')));
    if (chance(0.05)) s.append(QLatin1Char(' '));
    return s;
  }
  // Hundreds of digits, maybe with a separator, a sign and an exponent.
  QString longDigits() {
    QString s;
    const int n = 50 + pick(400);
    for (int i = 0; i < n; ++i) s += QChar(u'0' + pick(10));
    if (chance(0.5)) s.insert(pick(n), sep_);
    if (chance(0.3)) s += QStringLiteral("e%1").arg(pick(1200) - 600);
    if (chance(0.2)) s.prepend(QLatin1Char('-'));
    return s;
  }
  // A short mix of digits, signs, separators, exponent letters, blanks, tabs and CJK text.
  QString soup() {
    static const QString kAlphabet = QStringLiteral("0123456789+-.,eE $xX\t中文℃αＥ１");
    QString s;
    for (int n = pick(17); n > 0; --n) s += kAlphabet[pick(static_cast<int>(kAlphabet.size()))];
    return s;
  }
  QString oddText() {
    switch (pick(4)) {
      case 0:
        return longDigits();
      case 1:
        return soup();
      default:
        return QString::fromUtf8(pickFrom(kOddTexts));
    }
  }
  QString textFor(const QString& name) {
    if (chance(number(field(name)) ? 0.12 : 0.04)) return oddText();
    if (name == QLatin1String("Edit108")) return QString::fromLatin1(pickFrom(kCounts));
    if (name == QLatin1String("Edit109")) return readingText(chance(0.5) ? 25.9476 : 25.2826);
    if (spareRows_.contains(name) && chance(0.8)) return readingText(0);
    return readingText(usual_.value(name));
  }
  // An operator mostly types into the readings; now and then one puts right a field that holds
  // no number.
  QString chooseField() {
    if (chance(0.3)) {
      QStringList broken;
      for (auto it = edits_.cbegin(); it != edits_.cend(); ++it)
        if (!it.value()->isReadOnly() && it.key() != QLatin1String("Edit108") &&
            !number(it.value()->text()))
          broken << it.key();
      if (!broken.isEmpty()) return broken[pick(static_cast<int>(broken.size()))];
    }
    const int roll = pick(100);
    if (roll < 30) return QString::fromLatin1(pickFrom(kReadings).field);
    if (roll < 40) return QStringLiteral("Edit108");
    if (roll < 50) return QStringLiteral("Edit109");
    return gridFields_[pick(static_cast<int>(gridFields_.size()))];
  }

  // ---- reading the window ----

  QString field(const QString& name) const { return edits_.value(name)->text(); }
  State state() const {
    State s;
    for (auto it = edits_.cbegin(); it != edits_.cend(); ++it) s[it.key()] = it.value()->text();
    for (const QLabel* label : labels_) s[label->objectName()] = label->text();
    for (const QComboBox* box : {sensor_, accuracy_, standard_})
      s[box->objectName()] =
          QStringLiteral("%1: %2").arg(box->currentIndex()).arg(box->currentText());
    s[measured_->objectName()] = measured_->isChecked() ? "checked" : "unchecked";
    return s;
  }
  std::optional<long double> number(const QString& value) const {
    try {
      return numtext::ParseReal(value.toStdString(), sep_.toStdString());
    } catch (const calc::Error&) {
      return std::nullopt;
    }
  }
  // The error that reading the text as a held double ends with; empty when there is none.
  QString heldError(const QString& value) const {
    try {
      calc::ToDouble(numtext::ParseReal(value.toStdString(), sep_.toStdString()));
      return {};
    } catch (const calc::Error& error) {
      return QString::fromUtf8(error.what());
    }
  }
  QString sensorNumber() const { return sensor_->currentText().mid(2); }

  // ---- checks ----

  void problem(const QString& what) { problems_ << what; }
  // Counts the messages seen, conversion errors by kind.
  void tally() {
    static const QRegularExpression named(QStringLiteral("^'.*'"),
                                          QRegularExpression::DotMatchesEverythingOption);
    for (QString message : std::as_const(errors))
      ++seen_[message.replace(named, QStringLiteral("'…'"))];
    for (const QString& report : std::as_const(mathErrors)) ++seen_[report];
  }

  // Every control whose state now differs from before must be one of the allowed.
  void expectOnlyChanged(const State& before, const QStringList& allowed) {
    const State after = state();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      if (after.value(it.key()) != it.value() && !allowed.contains(it.key()))
        problem(QStringLiteral("%1 changed from %2 to %3")
                    .arg(it.key(), shown(it.value()), shown(after.value(it.key()))));
  }

  // A conversion message names the whole text of one of the fields as it is now (the reading
  // count for the integer message), or the number part of the sensor type.
  bool namesAField(const QString& message, const QStringList& names, bool orSensor) const {
    static const QRegularExpression conversion(
        QStringLiteral("^'(.*)' is not a valid (floating point|integer) value$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = conversion.match(message);
    if (!match.hasMatch()) return false;
    const QString named = match.captured(1);
    const bool count = match.captured(2) == QLatin1String("integer");
    if (orSensor && !count && named == sensorNumber()) return true;
    return std::any_of(names.begin(), names.end(), [&](const QString& name) {
      return (!count || name == QLatin1String("Edit108")) && field(name) == named;
    });
  }

  // After every action: the error box and the maths library's box show only the system's messages,
  // at most one error per click and none without one; the certificate labels and the certificate
  // are those of the standard loaded last.
  void checkAfterAction(bool clicked) {
    static const QRegularExpression rowMismatch(QStringLiteral(
        "^Row [1-6] holds (no reading within|a reading beyond) the reading count [1-6]$"));
    QCoreApplication::processEvents();
    tally();
    if (errors.size() > (clicked ? 1 : 0))
      problem(QStringLiteral("error boxes: ") + errors.join(" | "));
    for (const QString& message : std::as_const(errors))
      if (!kFaults.contains(message) && message != kCountRefused && !rowMismatch.match(message).hasMatch() &&
          !namesAField(message, edits_.keys(), true))
        problem(QStringLiteral("not a message of the system: ") + shown(message));
    if (!clicked && !mathErrors.isEmpty())
      problem(QStringLiteral("maths box: ") + mathErrors.join(" | "));
    for (const QString& report : std::as_const(mathErrors))
      if (!kMathReports.contains(report))
        problem(QStringLiteral("not a maths report: ") + shown(report));

    for (int i = 0; i < 4; ++i) {
      const QString caption = find<QLabel>(kCertificateLabels[i])->text();
      if (caption != QString::fromUtf8(kCaptions[loaded_][i]))
        problem(QStringLiteral("%1 shows %2 with standard %3 loaded")
                    .arg(kCertificateLabels[i], shown(caption))
                    .arg(loaded_));
    }
    const calc::StandardCertificate& c = form->currentCertificate();
    if (c.a8 != cert_.a8 || c.b8 != cert_.b8 || c.Rtp != cert_.Rtp || c.W100 != cert_.W100)
      problem(QStringLiteral("certificate {%1, %2, %3, %4}, expected {%5, %6, %7, %8}")
                  .arg(c.a8)
                  .arg(c.b8)
                  .arg(c.Rtp)
                  .arg(c.W100)
                  .arg(cert_.a8)
                  .arg(cert_.b8)
                  .arg(cert_.Rtp)
                  .arg(cert_.W100));
  }

  void checkFixed(const char* name, const QRegularExpression& fixed) {
    const QString value = field(name);
    const std::optional<long double> x = number(value);
    const bool large = x && std::fabs(*x) >= 1e18L;
    if (!x || !(large ? largeGeneral_ : fixed).match(value).hasMatch() ||
        (*x == 0 && value.startsWith(QLatin1Char('-'))))
      problem(QStringLiteral("%1 shows %2 after a complete run").arg(name, shown(value)));
  }
  // A text of the general format: it reads back as the same text.
  void checkGeneral(const char* name) {
    const QString value = field(name);
    const std::optional<long double> x = number(value);
    if (!x ||
        (std::fabs(*x) <= DBL_MAX && QString::fromStdString(numtext::RealToText(
                                         static_cast<double>(*x), sep_.toStdString())) != value))
      problem(
          QStringLiteral("%1 shows %2, not a text of the general format").arg(name, shown(value)));
  }
  // The verdict agrees with the numbers shown wherever these lie clearly inside or outside
  // [lo, hi]; slack covers what the texts shown have lost to rounding.
  void checkVerdict(const char* name, long double x, long double lo, long double hi,
                    long double slack) {
    const QString verdict = field(name);
    const bool inside = x > lo + slack && x < hi - slack;
    const bool outside = x < lo - slack || x > hi + slack;
    if ((inside && verdict != QString::fromUtf8(calc::kPass)) ||
        (outside && verdict != QString::fromUtf8(calc::kFail)))
      problem(QStringLiteral("%1 says %2 for %3 against [%4, %5]")
                  .arg(name, verdict)
                  .arg(static_cast<double>(x))
                  .arg(static_cast<double>(lo))
                  .arg(static_cast<double>(hi)));
  }
  void checkNear(const char* name, long double x, long double expected, long double slack) {
    if (!(std::fabs(x - expected) <= slack))
      problem(QStringLiteral("%1 shows %2, expected about %3")
                  .arg(name, field(name))
                  .arg(static_cast<double>(expected)));
  }

  // After a complete run: the formats of every output field, the range text of the class, and
  // verdicts and α consistent with the numbers that the window shows.
  void checkCompleteRun() {
    for (const char* name : kFourDecimalFields) checkFixed(name, fourDecimals_);
    checkFixed("Edit32", elevenDecimals_);
    for (const char* name : kGeneralFields) checkGeneral(name);
    for (const char* name : kVerdictFields)
      if (field(name) != QString::fromUtf8(calc::kPass) &&
          field(name) != QString::fromUtf8(calc::kFail))
        problem(QStringLiteral("%1 shows %2, not a verdict").arg(name, shown(field(name))));
    const std::string cls = accuracy_->currentText().toStdString();
    if (field("Edit7") != QString::fromStdString(calc::ValidRangeText(cls)))
      problem(QStringLiteral("Edit7 shows %1 for class %2")
                  .arg(shown(field("Edit7")), accuracy_->currentText()));
    if (!problems_.isEmpty()) return;  // the numbers below need the formats above

    auto v = [this](const char* name) { return *number(field(name)); };
    // What a four-decimal text has lost: half its last decimal, or 15 digits when it is large.
    auto lost = [](long double x) { return 0.5e-4L + 1e-14L * std::fabs(x); };
    constexpr long double kNoLimit = -std::numeric_limits<long double>::infinity();

    // Table 5: the corrected resistance's distance from the nominal resistance at 0 °C and 100 °C.
    const double R0 = static_cast<double>(*number(sensorNumber()));
    const std::pair<const char*, const char*> table5[] = {{"Edit11", "Edit14"},
                                                          {"Edit12", "Edit15"}};
    for (int row = 0; row < 2; ++row) {
      const long double nominal = calc::PtResistance(R0, row * 100.0);
      const long double rt = v(table5[row].first);
      const long double tol = v(table5[row].second);
      checkVerdict(row == 0 ? "Edit17" : "Edit18", std::fabs(rt - nominal), kNoLimit, tol,
                   lost(rt) + 1e-14L * (std::fabs(nominal) + std::fabs(tol)));
    }
    // Table 1: |deviation| against the tolerance, both shown with four decimals.
    const char* const table1[3][3] = {{"Edit23", "Edit26", "Edit29"},
                                      {"Edit24", "Edit27", "Edit30"},
                                      {"Edit25", "Edit28", "Edit31"}};
    for (const auto& [deviation, tolerance, verdict] : table1) {
      const long double d = v(deviation);
      const long double tol = v(tolerance);
      checkVerdict(verdict, std::fabs(d), kNoLimit, tol, lost(d) + lost(tol));
    }
    // α: Δα against its bounds, Δα = α − 0.003851, and α from the corrected resistances.
    const long double dAlpha = v("Edit19");
    const long double hi = v("Edit33");
    const long double lo = v("Edit16");
    checkVerdict("Edit34", dAlpha, lo, hi,
                 1e-14L * (std::fabs(dAlpha) + std::fabs(lo) + std::fabs(hi)));
    const long double alpha = v("Edit32");
    checkNear("Edit19", dAlpha, alpha - calc::kNominalAlpha,
              0.51e-11L + 1e-14L * (std::fabs(alpha) + std::fabs(dAlpha)));
    const long double rt0 = v("Edit11");
    const long double rt100 = v("Edit12");
    if (std::fabs(rt0) >= 0.01L)
      checkNear("Edit32", alpha, (rt100 - rt0) / (100 * rt0),
                1.2L * (lost(rt100) + std::fabs(rt100 / rt0) * lost(rt0)) / (100 * std::fabs(rt0)) +
                    0.51e-11L + 1e-14L * std::fabs(alpha));
  }

  // ---- the model of the standard in use ----

  void loaded(int index) {
    loaded_ = index;
    cert_ = calc::BuiltInCertificate(index);
  }

  // After one key in the standard box: an edit selects the first entry that begins with the text
  // (none when none does) and loads it; an arrow key that moves the selection loads the new entry.
  // The keys go in at the end of the text or replace all of it, so only a Backspace in an empty
  // box edits nothing.
  void followStandardBox(QChar key, const QString& textBefore, int indexBefore) {
    const int index = standard_->currentIndex();
    const QString typed = standard_->lineEdit()->text();
    if (isNavigation(key)) {
      if (index != indexBefore) {
        if (index < 0 || typed != standard_->itemText(index))
          problem(
              QStringLiteral("key %1 left %2 with index %3").arg(key).arg(shown(typed)).arg(index));
        else
          loaded(index);
      } else if (index >= 0 &&
                 form->currentCertificate().Rtp == calc::BuiltInCertificate(index).Rtp) {
        loaded(index);  // the same entry picked again
      }
    } else if (key != u'←' || !textBefore.isEmpty()) {  // an edit, even when the text stays
      int first = -1;
      for (int i = standard_->count() - 1; i >= 0; --i)
        if (standard_->itemText(i).startsWith(typed, Qt::CaseInsensitive)) first = i;
      if (!typed.isEmpty() && index != first)
        problem(QStringLiteral("text %1 selects entry %2, expected %3")
                    .arg(shown(typed))
                    .arg(index)
                    .arg(first));
      if (index >= 0) loaded(index);
    } else if (index != indexBefore) {
      problem(QStringLiteral("key %1 changed the entry but not the text").arg(key));
    }
  }

  // ---- actions ----

  // An action that starts no handler that can fail: only the allowed controls change and no box
  // shows. perform does it and returns what the log says of its outcome.
  template <typename Perform>
  void quietAction(const QString& description, const QStringList& allowed, Perform perform) {
    log_.start(description);
    const State before = state();
    const QString outcome = perform();
    expectOnlyChanged(before, allowed);
    checkAfterAction(false);
    log_.finish(outcome);
  }

  void typeIntoField() {
    const QString name = chooseField();
    const QString value = textFor(name);
    const bool byKeys =
        chance(0.1) && value.size() <= 20 && !value.contains(QLatin1Char('\t')) &&
        std::none_of(value.begin(), value.end(), [](QChar c) { return c.isSurrogate(); });
    quietAction(QStringLiteral("%1 %2 into %3").arg(byKeys ? "type" : "set", shown(value), name),
                {name}, [&] {
                  QLineEdit* edit = edits_.value(name);
                  if (byKeys) {
                    edit->selectAll();
                    QTest::keyClick(edit, Qt::Key_Backspace);
                    typeKeys(edit, value);
                  } else {
                    edit->setText(value);
                  }
                  if (edit->text() != value)
                    problem(QStringLiteral("%1 holds %2").arg(name, shown(edit->text())));
                  return QStringLiteral("ok");
                });
  }

  void pickInList(QComboBox* box) {
    const int index = pick(box->count());
    quietAction(QStringLiteral("pick %1 in %2").arg(box->itemText(index), box->objectName()),
                {box->objectName()}, [&] {
                  box->setCurrentIndex(index);
                  return QStringLiteral("ok");
                });
  }
  void pickSensor() { pickInList(sensor_); }
  void pickClass() { pickInList(accuracy_); }

  void pickStandard() {
    const int index = pick(standard_->count());
    quietAction(QStringLiteral("pick %1 in ComboBox3").arg(standard_->itemText(index)),
                kCertificateLabels + QStringList{"ComboBox3"}, [&] {
                  standard_->setCurrentIndex(index);
                  emit standard_->activated(index);
                  loaded(index);
                  return QStringLiteral("ok");
                });
  }

  void typeIntoStandard() {
    const QString keys = QString::fromUtf8(pickFrom(kStandardKeys));
    const bool replace = chance(0.5);
    quietAction(QStringLiteral("type %1 into ComboBox3%2")
                    .arg(shown(keys), replace ? " over its text" : ""),
                kCertificateLabels + QStringList{"ComboBox3"}, [&] {
                  QLineEdit* edit = standard_->lineEdit();
                  if (replace)
                    edit->selectAll();
                  else
                    edit->end(false);
                  for (const QChar key : keys) {
                    const QString textBefore = edit->text();
                    const int indexBefore = standard_->currentIndex();
                    typeKeys(edit, QString(key));
                    followStandardBox(key, textBefore, indexBefore);
                  }
                  return QStringLiteral("%1, entry %2")
                      .arg(shown(edit->text()))
                      .arg(standard_->currentIndex());
                });
  }

  void toggleMeasuredRtp() {
    quietAction(measured_->isChecked() ? QStringLiteral("uncheck CheckBox1")
                                       : QStringLiteral("check CheckBox1"),
                {"CheckBox1"}, [&] {
                  measured_->click();
                  return QStringLiteral("ok");
                });
  }

  // The fill buttons, forecast: the count first, then column after column the readings in row
  // order, each added as it is read; Ra's mean doubled before Rb is read. Long double arithmetic,
  // a sum or mean that leaves the range is an overflow.
  struct FillForecast {
    QStringList texts;  // of the targets reached
    QString error;
  };
  static long double inRange(long double x) {
    if (std::isinf(x)) throw calc::OverflowError();
    return x;
  }
  // After the sum, the rows must match the count: a reading in every row within it, none beyond.
  long double columnSum(const Grid& grid, int column, int count) const {
    long double sum = 0;
    long double readings[6];
    for (int row = 0; row < 6; ++row) {
      readings[row] =
          numtext::ParseReal(field(grid.fields[column][row]).toStdString(), sep_.toStdString());
      sum = inRange(row == 0 ? readings[row] : sum + readings[row]);
    }
    for (int row = 0; row < 6; ++row) {
      if (row < count && readings[row] == 0)
        throw calc::InputError(QStringLiteral("Row %1 holds no reading within the reading count %2")
                                   .arg(row + 1).arg(count).toStdString());
      if (row >= count && readings[row] != 0)
        throw calc::InputError(QStringLiteral("Row %1 holds a reading beyond the reading count %2")
                                   .arg(row + 1).arg(count).toStdString());
    }
    return sum;
  }
  FillForecast forecastFill(bool threeWire) const {
    FillForecast forecast;
    try {
      const std::int32_t n = numtext::ParseCount(field("Edit108").toStdString());
      if (n < 1 || n > 6) throw calc::InputError(kCountRefused);
      for (int column = 0; column < 4; ++column) {
        long double mean = columnSum(threeWire ? kThreeWireA : kFourWire, column, n) / n;
        if (threeWire) {
          const long double doubled = inRange(mean * 2);
          mean = inRange(doubled - columnSum(kThreeWireB, column, n) / n);
        }
        forecast.texts << QString::fromStdString(
            numtext::RealToText(calc::ToDouble(mean), sep_.toStdString()));
      }
    } catch (const calc::Error& error) {
      forecast.error = QString::fromUtf8(error.what());
    }
    return forecast;
  }

  void fill(bool threeWire) {
    const char* button = threeWire ? "Button4" : "Button3";
    log_.start(QStringLiteral("click %1").arg(button));
    const FillForecast forecast = forecastFill(threeWire);
    const State before = state();
    click(button);
    QStringList reached;
    for (int i = 0; i < forecast.texts.size(); ++i) {
      reached << kFillTargets[i];
      if (field(kFillTargets[i]) != forecast.texts[i])
        problem(QStringLiteral("%1 shows %2, expected %3")
                    .arg(kFillTargets[i], shown(field(kFillTargets[i])), shown(forecast.texts[i])));
    }
    expectOnlyChanged(before, reached);
    if (errors != (forecast.error.isEmpty() ? QStringList{} : QStringList{forecast.error}))
      problem(QStringLiteral("error box %1, expected %2")
                  .arg(shown(errors.join(" | ")), shown(forecast.error)));
    checkAfterAction(true);
    ++(errors.isEmpty() ? fillsDone_ : fillsFailed_);
    log_.finish(errors.isEmpty() ? forecast.texts.join(QLatin1Char(' ')) : errors.join(" | "));
  }

  // The run reads, in this order: the measured Rtp when the box is checked, the sensor's number,
  // then the readings row by row, writing each row's results before it reads the next row. The
  // first text that is not a held number ends it, with the fields written before it.
  struct RunForecast {
    QString error;        // empty when every read succeeds
    QStringList reached;  // the output fields the run may have written before it ends
  };
  RunForecast forecastRun() const {
    const QStringList outputs(std::begin(kOutputs), std::end(kOutputs));
    std::vector<std::pair<QString, QStringList>> reads;
    if (measured_->isChecked()) reads.emplace_back(field("Edit109"), QStringList{});
    reads.emplace_back(sensorNumber(), QStringList{});
    for (const char* name : {"Edit1", "Edit2"}) reads.emplace_back(field(name), QStringList{});
    for (const char* name : {"Edit3", "Edit4"}) reads.emplace_back(field(name), kRowZero);
    for (const char* name : {"Edit5", "Edit35", "Edit6"})
      reads.emplace_back(field(name), kRowsZeroAndHundred);
    for (const auto& [value, reached] : reads) {
      const QString error = heldError(value);
      if (!error.isEmpty()) return {error, reached};
    }
    return {QString(), outputs};
  }

  void run() {
    log_.start(QStringLiteral("click Button1"));
    const RunForecast forecast = forecastRun();
    const State before = state();
    click("Button1");

    // Every run reloads the certificate of the selected standard, or of the one loaded last, and
    // then takes a checked measured Rtp.
    loaded(standard_->currentIndex() >= 0 ? standard_->currentIndex() : loaded_);
    if (measured_->isChecked() && heldError(field("Edit109")).isEmpty())
      cert_.Rtp =
          calc::ToDouble(numtext::ParseReal(field("Edit109").toStdString(), sep_.toStdString()));

    QStringList allowed = kCertificateLabels;
    if (errors.isEmpty()) {
      if (!forecast.error.isEmpty())
        problem(QStringLiteral("the run completed; expected it to end with ") +
                shown(forecast.error));
      allowed += QStringList(std::begin(kOutputs), std::end(kOutputs));
      checkCompleteRun();
    } else if (errors.front() == forecast.error || kFaults.contains(errors.front())) {
      allowed += forecast.reached;
    } else if (forecast.error.isEmpty() && namesAField(errors.front(), forecast.reached, false)) {
      allowed += forecast.reached;  // a result read back that is not a number
    } else {
      problem(QStringLiteral("the run ended with %1; expected %2 or a fault")
                  .arg(shown(errors.front()), shown(forecast.error)));
    }
    expectOnlyChanged(before, allowed);
    checkAfterAction(true);
    ++(errors.isEmpty() ? runsComplete_ : runsFailed_);
    log_.finish(errors.isEmpty() ? QStringLiteral("complete") : errors.front());
  }

  void act() {
    struct Action {
      int weight;
      void (MonkeyTest::*perform)();
    };
    static const Action kActions[] = {
        {40, &MonkeyTest::typeIntoField},   {20, &MonkeyTest::run},
        {7, &MonkeyTest::fillFourWire},     {7, &MonkeyTest::fillThreeWire},
        {5, &MonkeyTest::typeIntoStandard}, {3, &MonkeyTest::pickStandard},
        {6, &MonkeyTest::pickSensor},       {6, &MonkeyTest::pickClass},
        {6, &MonkeyTest::toggleMeasuredRtp}};
    int roll = pick(100);
    for (const Action& action : kActions) {
      if (roll < action.weight) {
        errors.clear();
        mathErrors.clear();
        (this->*action.perform)();
        return;
      }
      roll -= action.weight;
    }
  }
  void fillFourWire() { fill(false); }
  void fillThreeWire() { fill(true); }

  // The close button, once at the end: the window closes and nothing else happens.
  void closeWindow() {
    log_.start(QStringLiteral("click Button2"));
    errors.clear();
    mathErrors.clear();
    const State before = state();
    click("Button2");
    if (form->isVisible()) problem(QStringLiteral("the window is still open"));
    expectOnlyChanged(before, {});
    checkAfterAction(true);
    if (!errors.isEmpty()) problem(QStringLiteral("closing showed ") + errors.join(" | "));
    log_.finish(QStringLiteral("closed"));
  }

  std::string failureReport() const {
    return "\n  " + problems_.join(QStringLiteral("\n  ")).toStdString() + "\n" + log_.dump();
  }

  QMap<QString, QLineEdit*> edits_;  // ordered by name, so a seed repeats its walk
  QList<QLabel*> labels_;
  QComboBox* sensor_ = nullptr;
  QComboBox* accuracy_ = nullptr;
  QComboBox* standard_ = nullptr;
  QCheckBox* measured_ = nullptr;
  QString sep_;
  QRegularExpression fourDecimals_, elevenDecimals_, largeGeneral_;
  QMap<QString, double> usual_;
  QStringList spareRows_;  // rows 5 and 6 of the grids, usually "0"
  QStringList gridFields_;

  std::mt19937_64 rng_;
  int loaded_ = 0;  // the window loads "7056" when it is created
  calc::StandardCertificate cert_ = calc::BuiltInCertificate(0);
  QStringList problems_;
  QMap<QString, int> seen_;
  int runsComplete_ = 0, runsFailed_ = 0, fillsDone_ = 0, fillsFailed_ = 0;
  ActionLog log_{!qEnvironmentVariableIsEmpty("VESTREL_MONKEY_TRACE")};
};

TEST_F(MonkeyTest, RandomActionsKeepTheWindowConsistent) {
  const unsigned long long seed = envNumber("VESTREL_MONKEY_SEED", kDefaultSeed);
  const unsigned long long actions = envNumber("VESTREL_MONKEY_ACTIONS", kDefaultActions);
  const auto timeBound = std::chrono::seconds(envNumber("VESTREL_MONKEY_SECONDS", kDefaultSeconds));
  std::cout << "monkey seed " << seed
            << " (set VESTREL_MONKEY_SEED to repeat it), decimal separator '" << sep_.toStdString()
            << "'" << std::endl;
  log_.setHeader("seed " + std::to_string(seed) + " (VESTREL_MONKEY_SEED)");
  rng_.seed(seed);

  const Clock::time_point start = Clock::now();
  unsigned long long done = 0;
  for (; done < actions && Clock::now() - start < timeBound; ++done) {
    act();
    if (!problems_.isEmpty())
      FAIL() << "action #" << done + 1 << " went wrong (repeat with VESTREL_MONKEY_SEED=" << seed
             << " VESTREL_MONKEY_ACTIONS=" << done + 1 << "):" << failureReport();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::cout << "monkey: " << done << " of " << actions << " actions in " << seconds << " s"
            << (done < actions ? " (stopped by the time bound)" : "") << "; runs " << runsComplete_
            << " complete, " << runsFailed_ << " ended by an error; fills " << fillsDone_
            << " done, " << fillsFailed_ << " ended by an error" << std::endl;
  for (auto it = seen_.cbegin(); it != seen_.cend(); ++it)
    std::cout << "  " << it.value() << " x " << it.key().toStdString() << "\n";
  RecordProperty("actions", static_cast<int>(done));

  // A long walk that never completed a run, or never failed one, checked little.
  if (done >= 500) {
    EXPECT_GT(runsComplete_, 0);
    EXPECT_GT(runsFailed_, 0);
    EXPECT_GT(fillsDone_, 0);
    EXPECT_GT(fillsFailed_, 0);
  }

  closeWindow();
  EXPECT_TRUE(problems_.isEmpty()) << failureReport();
}

}  // namespace
