#include "cli/InputsCommand.h"

#include <QDate>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/internal/Table.h"
#include "db/Equipment.h"
#include "db/Standards.h"
#include "numbertext/NumberText.h"

namespace cli {
namespace {

std::string Local(const QString& text) { return text.toStdString(); }

[[noreturn]] void Usage(const std::string& message) { throw Failure(kExitUsage, message); }

// The KEY=VALUE operands, each key one of those allowed and given once.
class Values {
 public:
  Values(const QStringList& operands, std::initializer_list<const char*> allowed, const std::string& command) {
    for (const QString& operand : operands) {
      const qsizetype equals = operand.indexOf(QLatin1Char('='));
      if (equals <= 0) Usage(command + " takes KEY=VALUE, not \"" + Local(operand) + "\"");
      const std::string key = Local(operand.left(equals).trimmed());
      bool known = false;
      for (const char* name : allowed) known = known || key == name;
      if (!known) {
        std::string names;
        for (const char* name : allowed) names += (names.empty() ? "" : ", ") + std::string(name);
        Usage(command + " takes no " + key + " (" + names + ")");
      }
      if (values_.count(key)) Usage(command + ": " + key + " is given twice");
      values_[key] = operand.mid(equals + 1).trimmed();
    }
  }
  bool given(const char* key) const { return values_.count(key) > 0; }
  QString text(const char* key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? QString() : it->second;
  }
  // A number written with a full stop; none when not given or given empty.
  std::optional<double> number(const char* key, bool positive = false) const {
    const QString t = text(key);
    if (t.isEmpty()) return std::nullopt;
    const std::optional<long double> n = numtext::NumberOrNone(Local(t), ".");
    if (!n || !std::isfinite(static_cast<double>(*n)))
      Usage(std::string(key) + "=" + Local(t) + " is not a number written with a full stop");
    const double v = static_cast<double>(*n);
    if (positive ? !(v > 0) : v < 0) Usage(std::string(key) + "=" + Local(t) + (positive ? " is not above 0" : " is below 0"));
    return v;
  }
  // Numbers separated by commas.
  std::vector<double> numbers(const char* key) const {
    std::vector<double> out;
    for (const QString& part : text(key).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const std::optional<long double> n = numtext::NumberOrNone(Local(part.trimmed()), ".");
      if (!n || !(*n >= 0)) Usage(std::string(key) + "=" + Local(text(key)) + " is not numbers (at least 0) separated by commas");
      out.push_back(static_cast<double>(*n));
    }
    return out;
  }
  QDate day(const char* key) const {
    const QString t = text(key);
    if (t.isEmpty()) return {};
    const QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid() || t.size() != 10) Usage(std::string(key) + " takes a day as YYYY-MM-DD, not \"" + Local(t) + "\"");
    return d;
  }

 private:
  std::map<std::string, QString> values_;
};

std::string Number(double v) { return numtext::RealToText(v, "."); }
std::string Number(const std::optional<double>& v) { return v ? Number(*v) : std::string(); }
std::string Day(const QDate& d) { return d.isValid() ? Local(d.toString(Qt::ISODate)) : std::string(); }

std::unique_ptr<db::Database> Open(const SharedOptions& shared, const std::string& command, bool change) {
  if (!shared.database) Usage(command + " needs --database");
  return OpenDatabase(shared.databaseText, change ? db::Access::ReadWrite : db::Access::ReadOnly);
}

// Runs a read or a change; what the database refuses is a usage error saying why.
template <typename Action>
void Refusing(const Action& action) {
  try {
    action();
  } catch (const db::DatabaseError& e) {
    Usage(e.what());
  }
}

// ---- standard ----------------------------------------------------------------------------------

const std::vector<std::string> kCertificateColumns = {"certificate_number", "calibrated", "due", "a8", "b8", "rtp",
                                                      "w100", "uncertainty", "coverage_factor"};

std::vector<std::string> CertificateCells(const db::Certificate& c) {
  return {Local(c.number), Day(c.calibrated), Day(c.due), Number(c.a8), Number(c.b8), Number(c.rtp), Number(c.w100),
          Number(c.expandedUncertainty), Number(c.coverageFactor)};
}

const db::StandardThermometer& Find(const QList<db::StandardThermometer>& standards, const QString& serial) {
  for (const db::StandardThermometer& s : standards)
    if (s.serial == serial) return s;
  Usage("there is no standard " + Local(serial));
}

int StandardList(const QStringList& operands, const SharedOptions& shared) {
  if (!operands.isEmpty()) Usage("standard list takes no operands");
  const auto database = Open(shared, "standard list", false);
  QList<db::StandardThermometer> standards;
  Refusing([&] { standards = db::ReadStandards(*database); });
  std::vector<std::string> header = {"serial", "grade"};
  header.insert(header.end(), kCertificateColumns.begin(), kCertificateColumns.end());
  Table table(shared, "standard", header);
  for (const db::StandardThermometer& s : standards) {
    std::vector<std::string> row = {Local(s.serial), Local(s.grade)};
    const std::vector<std::string> certificate = s.inForce() ? CertificateCells(*s.inForce()) : std::vector<std::string>(kCertificateColumns.size());
    row.insert(row.end(), certificate.begin(), certificate.end());
    table.add(row);
  }
  return table.write();
}

int StandardShow(const QStringList& operands, const SharedOptions& shared) {
  if (operands.size() != 1) Usage("standard show takes the serial of one standard");
  const auto database = Open(shared, "standard show", false);
  QList<db::StandardThermometer> standards;
  Refusing([&] { standards = db::ReadStandards(*database, true); });
  const db::StandardThermometer& s = Find(standards, operands[0].trimmed());
  std::vector<std::string> header = kCertificateColumns;
  header.insert(header.end(), {"note", "in_force", "used"});
  Table table(shared, "standard", header);
  for (const db::Certificate& c : s.certificates) {
    std::vector<std::string> row = CertificateCells(c);
    row.insert(row.end(), {Local(c.note), &c == s.inForce() ? "yes" : "no", c.usedByRecord ? "yes" : "no"});
    table.add(row);
  }
  return table.write();
}

int StandardAddCertificate(const QStringList& operands, const SharedOptions& shared) {
  if (operands.isEmpty()) Usage("standard add-certificate takes the serial of a standard and KEY=VALUE");
  const Values v(operands.mid(1),
                 {"number", "calibrated", "due", "a8", "b8", "rtp", "w100", "uncertainty", "k", "note"},
                 "standard add-certificate");
  if (v.text("number").isEmpty()) Usage("standard add-certificate needs number=N, the certificate's number");
  if (!v.day("due").isValid()) Usage("standard add-certificate needs due=DAY, the certificate's due date");
  if (v.given("uncertainty") != v.given("k"))
    Usage("standard add-certificate takes the expanded uncertainty with its coverage factor: uncertainty=U k=K");
  const auto database = Open(shared, "standard add-certificate", true);
  QList<db::StandardThermometer> standards;
  Refusing([&] { standards = db::ReadStandards(*database); });
  const db::StandardThermometer& s = Find(standards, operands[0].trimmed());
  // The form starts from the coefficients in force, as the window's does.
  db::Certificate c = *s.inForce();
  c.id = 0;
  c.usedByRecord = false;
  c.number = v.text("number");
  c.calibrated = v.day("calibrated");
  c.due = v.day("due");
  c.note = v.text("note");
  for (const auto& [key, value] :
       {std::pair{"a8", &c.a8}, std::pair{"b8", &c.b8}, std::pair{"rtp", &c.rtp}, std::pair{"w100", &c.w100}})
    if (v.given(key)) {
      const QString t = v.text(key);
      const std::optional<long double> n = numtext::NumberOrNone(Local(t), ".");
      if (!n) Usage(std::string(key) + "=" + Local(t) + " is not a number written with a full stop");
      *value = static_cast<double>(*n);
    }
  c.expandedUncertainty = v.number("uncertainty", true);
  c.coverageFactor = v.number("k", true);
  qint64 id = 0;
  Refusing([&] { id = db::AddCertificate(*database, s.id, c); });
  std::printf("certificate %s of standard %s kept (id %lld)\n", Local(c.number).c_str(), Local(s.serial).c_str(),
              static_cast<long long>(id));
  return 0;
}

// ---- equipment ---------------------------------------------------------------------------------

const std::vector<std::string> kEquipmentColumns = {
    "kind",     "name",         "model",         "serial",       "certificate_number", "due",       "retired",
    "accuracy_ppm_of_reading", "accuracy_ppm_of_range", "ranges", "accuracy_ohm", "uniformity", "stability"};

std::vector<std::string> EquipmentCells(const db::EquipmentItem& e) {
  using Kind = uncertainty::MeterAccuracy::Kind;
  const std::optional<uncertainty::MeterAccuracy>& a = e.accuracy;
  const bool ppm = a && a->kind == Kind::PartsPerMillion;
  std::string ranges;
  if (ppm)
    for (const double r : a->ranges) ranges += (ranges.empty() ? "" : ",") + Number(r);
  return {Local(e.kind),
          Local(e.name),
          Local(e.model),
          Local(e.serial),
          Local(e.certificateNumber),
          Day(e.due),
          e.retired ? "yes" : "no",
          ppm ? Number(a->ofReading) : std::string(),
          ppm ? Number(a->ofRange) : std::string(),
          ranges,
          a && a->kind == Kind::Ohms ? Number(a->ohms) : std::string(),
          Number(e.bath.uniformity),
          Number(e.bath.stability)};
}

const std::initializer_list<const char*> kEquipmentKeys = {
    "kind", "name", "model", "serial", "certificate_number", "due", "accuracy_ppm", "ranges", "accuracy_ohm",
    "uniformity", "stability"};

// The values given, put into the item.
void Apply(const Values& v, db::EquipmentItem& item) {
  if (v.given("kind")) item.kind = v.text("kind");
  if (v.given("name")) item.name = v.text("name");
  if (v.given("model")) item.model = v.text("model");
  if (v.given("serial")) item.serial = v.text("serial");
  if (v.given("certificate_number")) item.certificateNumber = v.text("certificate_number");
  if (v.given("due")) item.due = v.day("due");
  if (v.given("accuracy_ppm") && v.given("accuracy_ohm") && !v.text("accuracy_ppm").isEmpty() &&
      !v.text("accuracy_ohm").isEmpty())
    Usage("an accuracy is in ppm (accuracy_ppm=READING,RANGE) or in ohms (accuracy_ohm=A), not both");
  if (v.given("accuracy_ohm")) {
    if (const std::optional<double> ohms = v.number("accuracy_ohm")) {
      uncertainty::MeterAccuracy a;
      a.kind = uncertainty::MeterAccuracy::Kind::Ohms;
      a.ohms = *ohms;
      item.accuracy = a;
    } else {
      item.accuracy.reset();
    }
  }
  if (v.given("accuracy_ppm")) {
    const std::vector<double> ppm = v.numbers("accuracy_ppm");
    if (ppm.empty()) {
      item.accuracy.reset();
    } else {
      if (ppm.size() != 2) Usage("accuracy_ppm takes the ppm of reading and of range: accuracy_ppm=10,2");
      uncertainty::MeterAccuracy a;
      a.ofReading = ppm[0];
      a.ofRange = ppm[1];
      if (item.accuracy && item.accuracy->kind == uncertainty::MeterAccuracy::Kind::PartsPerMillion)
        a.ranges = item.accuracy->ranges;
      item.accuracy = a;
    }
  }
  if (v.given("ranges")) {
    if (!item.accuracy || item.accuracy->kind != uncertainty::MeterAccuracy::Kind::PartsPerMillion)
      Usage("ranges go with an accuracy in ppm (accuracy_ppm=READING,RANGE)");
    item.accuracy->ranges = v.numbers("ranges");
  }
  if (v.given("uniformity")) item.bath.uniformity = v.number("uniformity");
  if (v.given("stability")) item.bath.stability = v.number("stability");
}

const db::EquipmentItem& FindItem(const QList<db::EquipmentItem>& items, const QString& serial) {
  for (const db::EquipmentItem& e : items)
    if (e.serial == serial) return e;
  Usage("there is no equipment " + Local(serial));
}

int EquipmentList(const QStringList& operands, const SharedOptions& shared, bool one) {
  if (one ? operands.size() != 1 : !operands.isEmpty())
    Usage(one ? "equipment show takes the serial of one item" : "equipment list takes no operands");
  const auto database = Open(shared, one ? "equipment show" : "equipment list", false);
  QList<db::EquipmentItem> items;
  Refusing([&] { items = db::ReadEquipment(*database, one); });
  Table table(shared, "equipment", kEquipmentColumns);
  if (one)
    table.add(EquipmentCells(FindItem(items, operands[0].trimmed())));
  else
    for (const db::EquipmentItem& e : items) table.add(EquipmentCells(e));
  return table.write();
}

int EquipmentAdd(const QStringList& operands, const SharedOptions& shared) {
  const Values v(operands, kEquipmentKeys, "equipment add");
  for (const char* key : {"kind", "name", "serial"})
    if (v.text(key).isEmpty()) Usage(std::string("equipment add needs ") + key + "=…");
  db::EquipmentItem item;
  Apply(v, item);
  const auto database = Open(shared, "equipment add", true);
  Refusing([&] { item.id = db::AddEquipment(*database, item); });
  std::printf("equipment %s kept (id %lld)\n", Local(item.serial).c_str(), static_cast<long long>(item.id));
  return 0;
}

int EquipmentSet(const QStringList& operands, const SharedOptions& shared) {
  if (operands.size() < 2) Usage("equipment set takes the serial of an item and KEY=VALUE");
  const Values v(operands.mid(1), kEquipmentKeys, "equipment set");
  for (const char* key : {"kind", "name", "serial"})
    if (v.given(key) && v.text(key).isEmpty()) Usage(std::string("equipment set: ") + key + " cannot be empty");
  const auto database = Open(shared, "equipment set", true);
  QList<db::EquipmentItem> items;
  Refusing([&] { items = db::ReadEquipment(*database); });
  db::EquipmentItem item = FindItem(items, operands[0].trimmed());
  Apply(v, item);
  Refusing([&] { db::UpdateEquipment(*database, item); });
  std::printf("equipment %s changed\n", Local(item.serial).c_str());
  return 0;
}

}  // namespace

int StandardCommand(const QStringList& arguments, const SharedOptions& shared) {
  const QString command = arguments.value(0);
  if (command == QLatin1String("list")) return StandardList(arguments.mid(1), shared);
  if (command == QLatin1String("show")) return StandardShow(arguments.mid(1), shared);
  if (command == QLatin1String("add-certificate")) return StandardAddCertificate(arguments.mid(1), shared);
  Usage(command.isEmpty() ? "standard needs list, show or add-certificate"
                          : "unknown standard command '" + Local(command) + "' (list, show or add-certificate)");
}

int EquipmentCommand(const QStringList& arguments, const SharedOptions& shared) {
  const QString command = arguments.value(0);
  if (command == QLatin1String("list")) return EquipmentList(arguments.mid(1), shared, false);
  if (command == QLatin1String("show")) return EquipmentList(arguments.mid(1), shared, true);
  if (command == QLatin1String("add")) return EquipmentAdd(arguments.mid(1), shared);
  if (command == QLatin1String("set")) return EquipmentSet(arguments.mid(1), shared);
  Usage(command.isEmpty() ? "equipment needs list, show, add or set"
                          : "unknown equipment command '" + Local(command) + "' (list, show, add or set)");
}

}  // namespace cli
