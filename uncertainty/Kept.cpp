// The kept form on Qt's JSON: its writer orders an object's keys and writes every double as the
// shortest text that reads back to it; its reader gives those doubles back exactly.
#include "uncertainty/Kept.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <cmath>
#include <limits>
#include <utility>

namespace uncertainty {
namespace {

// The kept form's version: a text of another version is not read as this one.
constexpr int kVersion = 1;

template <typename E>
struct Word {
  E value;
  const char* text;
};
constexpr Word<Point> kPointWords[] = {{Point::Zero, "0"}, {Point::Hundred, "100"}, {Point::Third, "t"}};
constexpr Word<Wiring> kWiringWords[] = {{Wiring::FourWire, "four-wire"}, {Wiring::ThreeWire, "three-wire"}};
constexpr Word<MeterAccuracy::Kind> kMeterWords[] = {{MeterAccuracy::Kind::PartsPerMillion, "ppm"},
                                                    {MeterAccuracy::Kind::Ohms, "ohms"}};
constexpr Word<Unit> kUnitWords[] = {{Unit::Celsius, "celsius"}, {Unit::Ohm, "ohm"}, {Unit::PerCelsius, "per-celsius"}};
constexpr Word<Distribution> kDistributionWords[] = {{Distribution::Normal, "normal"},
                                                     {Distribution::Rectangular, "rectangular"}};

template <typename E, std::size_t N>
QString WordOf(const Word<E> (&words)[N], E value) {
  for (const Word<E>& w : words)
    if (w.value == value) return QString::fromLatin1(w.text);
  return {};
}

// ---- writing ------------------------------------------------------------------------------------

QJsonValue Text(const std::string& text) { return QString::fromStdString(text); }
QJsonValue Optional(const std::optional<double>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

QJsonObject Write(const PointTexts& p) {
  return {{"standard", Text(p.standardReading)},
          {"thermometer", Text(p.thermometerReading)},
          {"table1_deviation", Text(p.table1Deviation)},
          {"corrected_resistance", Text(p.correctedResistance)}};
}

QJsonObject Write(const Inputs& in) {
  QJsonArray points;
  for (const PointTexts& p : in.run.points) points.append(Write(p));
  const QJsonObject run{{"decimal_separator", Text(in.run.decimalSeparator)},
                        {"sensor", Text(in.run.sensor)},
                        {"class", Text(in.run.accuracyClass)},
                        {"t", Text(in.run.t)},
                        {"points", points},
                        {"bath_deviation_0", Text(in.run.bathDeviation0)},
                        {"delta_alpha", Text(in.run.deltaAlpha)}};
  // A row as a list: the standard's and the thermometer's reading, then for three wires their Rb.
  const bool threeWire = in.wiring == Wiring::ThreeWire;
  QJsonArray rows;
  for (const std::vector<Row>& point : in.rows) {
    QJsonArray list;
    for (const Row& r : point)
      list.append(threeWire ? QJsonArray{Text(r.standard), Text(r.thermometer), Text(r.standardB), Text(r.thermometerB)}
                            : QJsonArray{Text(r.standard), Text(r.thermometer)});
    rows.append(list);
  }
  const Certificate& c = in.certificate;
  const QJsonObject certificate{{"a8", c.a8}, {"b8", c.b8}, {"rtp", c.Rtp}, {"w100", c.W100},
                                {"expanded", Optional(c.expanded)},
                                {"coverage_factor", Optional(c.coverageFactor)}};
  QJsonValue meter;
  if (in.meter) {
    QJsonArray ranges;
    for (double r : in.meter->ranges) ranges.append(r);
    meter = QJsonObject{{"kind", WordOf(kMeterWords, in.meter->kind)},
                        {"of_reading", in.meter->ofReading},
                        {"of_range", in.meter->ofRange},
                        {"ranges", ranges},
                        {"ohms", in.meter->ohms}};
  }
  QJsonArray baths;
  for (const Bath& b : in.baths)
    baths.append(QJsonObject{{"uniformity", Optional(b.uniformity)}, {"stability", Optional(b.stability)}});
  const Laboratory& lab = in.laboratory;
  QJsonArray pooled;
  for (const std::optional<double>& s : lab.pooledDeviation) pooled.append(Optional(s));
  const QJsonObject laboratory{
      {"standard_stability", Optional(lab.standardStability)},
      {"minimum_rows", lab.minimumRows ? QJsonValue(*lab.minimumRows) : QJsonValue()},
      {"pooled_deviation", pooled},
      {"self_heating", Optional(lab.selfHeating)},
      {"lead_mismatch", Optional(lab.leadMismatch)}};
  return {{"run", run},
          {"wiring", WordOf(kWiringWords, in.wiring)},
          {"rows", rows},
          {"certificate", certificate},
          {"meter", meter},
          {"baths", baths},
          {"laboratory", laboratory}};
}

QJsonObject Write(const Check& c) {
  return {{"unit", WordOf(kUnitWords, c.unit)}, {"mpe", c.mpe},           {"centre", c.centre},
          {"deviation", c.deviation},           {"expanded", c.expanded}, {"insufficient", c.insufficient},
          {"near_limit", c.nearLimit}};
}

QJsonObject Write(const PointBudget& p) {
  // A component as a list: name, value, unit, distribution, divisor, sensitivity, contribution in °C
// and in Ω.
  QJsonArray components;
  for (const Component& c : p.components)
    components.append(QJsonArray{Text(c.name), c.value, WordOf(kUnitWords, c.unit),
                                 WordOf(kDistributionWords, c.distribution), c.divisor, c.sensitivity,
                                 c.celsius, c.ohms});
  QJsonArray missing;
  for (const std::string& m : p.missing) missing.append(Text(m));
  QJsonValue combined;
  if (p.combined) {
    QJsonArray checks;
    for (const Check& c : p.combined->checks) checks.append(Write(c));
    combined = QJsonObject{{"celsius", p.combined->celsius},
                           {"ohms", p.combined->ohms},
                           {"expanded_celsius", Text(p.combined->expandedCelsius)},
                           {"expanded_ohms", Text(p.combined->expandedOhms)},
                           {"checks", checks}};
  }
  return {{"point", WordOf(kPointWords, p.point)},
          {"t", p.t},
          {"slope", p.slope},
          {"standard_sensitivity", p.standardSensitivity},
          {"thermometer_sensitivity", p.thermometerSensitivity},
          {"rows", p.rows},
          {"components", components},
          {"missing", missing},
          {"combined", combined}};
}

QJsonObject Write(const AlphaBudget& a) {
  QJsonValue result;
  if (a.result)
    result = QJsonObject{{"correlation", a.result->correlation},
                         {"standard", a.result->standard},
                         {"expanded", Text(a.result->expanded)},
                         {"check", Write(a.result->check)}};
  return {{"sensitivity_0", a.sensitivity0}, {"sensitivity_100", a.sensitivity100}, {"result", result}};
}

// ---- reading ------------------------------------------------------------------------------------

[[noreturn]] void Refuse(const std::string& path, const char* what) {
  throw KeptFormError("the kept uncertainty budget is not readable: " + path + " " + what);
}

std::string Entry(const std::string& path, qsizetype i) { return path + "[" + std::to_string(i) + "]"; }

// Each value read as what it must be, or refused naming its place.
double NumberOf(const QJsonValue& v, const std::string& path) {
  if (!v.isDouble()) Refuse(path, "is not a number");
  return v.toDouble();
}
std::optional<double> OptionalOf(const QJsonValue& v, const std::string& path) {
  if (v.isNull()) return std::nullopt;
  if (!v.isDouble()) Refuse(path, "is neither a number nor null");
  return v.toDouble();
}
int WholeOf(const QJsonValue& v, const std::string& path) {
  const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
  if (!v.isDouble() || std::trunc(d) != d || std::fabs(d) > 1e9) Refuse(path, "is not a whole number");
  return static_cast<int>(d);
}
std::string TextOf(const QJsonValue& v, const std::string& path) {
  if (!v.isString()) Refuse(path, "is not a text");
  return v.toString().toStdString();
}
bool FlagOf(const QJsonValue& v, const std::string& path) {
  if (!v.isBool()) Refuse(path, "is not true or false");
  return v.toBool();
}
// A list, of the given number of entries unless that is -1.
QJsonArray List(const QJsonValue& v, const std::string& path, qsizetype size = -1) {
  if (!v.isArray()) Refuse(path, "is not a list");
  if (size >= 0 && v.toArray().size() != size) Refuse(path, "has not the number of entries it needs");
  return v.toArray();
}
template <typename E, std::size_t N>
E WordIn(const QJsonValue& v, const std::string& path, const Word<E> (&words)[N]) {
  const std::string t = TextOf(v, path);
  for (const Word<E>& w : words)
    if (t == w.text) return w.value;
  Refuse(path, "is not a word the budget knows");
}

// An object whose members are read one by one; done() refuses one with members nobody read.
class Object {
 public:
  Object(const QJsonValue& value, std::string path) : path_(std::move(path)) {
    if (!value.isObject()) Refuse(path_, "is not an object");
    object_ = value.toObject();
  }

  QJsonValue member(const char* key) {
    const QString name = QString::fromLatin1(key);
    if (!object_.contains(name)) Refuse(at(key), "is missing");
    ++read_;
    return object_.value(name);
  }
  std::string at(const char* key) const { return path_ + "." + key; }

  double number(const char* key) { return NumberOf(member(key), at(key)); }
  std::optional<double> optional(const char* key) { return OptionalOf(member(key), at(key)); }
  int whole(const char* key) { return WholeOf(member(key), at(key)); }
  std::string text(const char* key) { return TextOf(member(key), at(key)); }
  bool flag(const char* key) { return FlagOf(member(key), at(key)); }
  QJsonArray array(const char* key, qsizetype size = -1) { return List(member(key), at(key), size); }
  template <typename E, std::size_t N>
  E word(const char* key, const Word<E> (&words)[N]) {
    return WordIn(member(key), at(key), words);
  }

  void done() const {
    if (read_ != object_.size()) Refuse(path_, "holds members the budget does not know");
  }

 private:
  QJsonObject object_;
  std::string path_;
  qsizetype read_ = 0;
};

PointTexts ReadPointTexts(const QJsonValue& v, const std::string& path) {
  Object o(v, path);
  PointTexts p{o.text("standard"), o.text("thermometer"), o.text("table1_deviation"),
               o.text("corrected_resistance")};
  o.done();
  return p;
}

Inputs ReadInputs(const QJsonValue& value) {
  Inputs in;
  Object o(value, "inputs");
  in.wiring = o.word("wiring", kWiringWords);
  {
    Object run(o.member("run"), o.at("run"));
    in.run.decimalSeparator = run.text("decimal_separator");
    in.run.sensor = run.text("sensor");
    in.run.accuracyClass = run.text("class");
    in.run.t = run.text("t");
    const QJsonArray points = run.array("points", 3);
    for (qsizetype i = 0; i < 3; ++i)
      in.run.points[static_cast<std::size_t>(i)] = ReadPointTexts(points[i], Entry(run.at("points"), i));
    in.run.bathDeviation0 = run.text("bath_deviation_0");
    in.run.deltaAlpha = run.text("delta_alpha");
    run.done();
  }
  const qsizetype readings = in.wiring == Wiring::ThreeWire ? 4 : 2;
  const QJsonArray rows = o.array("rows", 3);
  for (qsizetype p = 0; p < 3; ++p) {
    const QJsonArray list = List(rows[p], Entry(o.at("rows"), p));
    for (qsizetype i = 0; i < list.size(); ++i) {
      const std::string path = Entry(Entry(o.at("rows"), p), i);
      const QJsonArray texts = List(list[i], path, readings);
      std::vector<std::string> r;
      for (qsizetype j = 0; j < readings; ++j) r.push_back(TextOf(texts[j], Entry(path, j)));
      r.resize(4);
      in.rows[static_cast<std::size_t>(p)].push_back({r[0], r[1], r[2], r[3]});
    }
  }
  {
    Object c(o.member("certificate"), o.at("certificate"));
    in.certificate = {c.number("a8"), c.number("b8"), c.number("rtp"), c.number("w100"),
                      c.optional("expanded"), c.optional("coverage_factor")};
    c.done();
  }
  const QJsonValue meter = o.member("meter");
  if (!meter.isNull()) {
    Object m(meter, o.at("meter"));
    MeterAccuracy accuracy;
    accuracy.kind = m.word("kind", kMeterWords);
    accuracy.ofReading = m.number("of_reading");
    accuracy.ofRange = m.number("of_range");
    const QJsonArray ranges = m.array("ranges");
    for (qsizetype i = 0; i < ranges.size(); ++i)
      accuracy.ranges.push_back(NumberOf(ranges[i], Entry(m.at("ranges"), i)));
    accuracy.ohms = m.number("ohms");
    m.done();
    in.meter = std::move(accuracy);
  }
  const QJsonArray baths = o.array("baths", 3);
  for (qsizetype i = 0; i < 3; ++i) {
    Object b(baths[i], Entry(o.at("baths"), i));
    in.baths[static_cast<std::size_t>(i)] = {b.optional("uniformity"), b.optional("stability")};
    b.done();
  }
  {
    Object lab(o.member("laboratory"), o.at("laboratory"));
    in.laboratory.standardStability = lab.optional("standard_stability");
    const QJsonValue minimum = lab.member("minimum_rows");
    if (!minimum.isNull()) in.laboratory.minimumRows = WholeOf(minimum, lab.at("minimum_rows"));
    const QJsonArray pooled = lab.array("pooled_deviation", 3);
    for (qsizetype i = 0; i < 3; ++i)
      in.laboratory.pooledDeviation[static_cast<std::size_t>(i)] =
          OptionalOf(pooled[i], Entry(lab.at("pooled_deviation"), i));
    in.laboratory.selfHeating = lab.optional("self_heating");
    in.laboratory.leadMismatch = lab.optional("lead_mismatch");
    lab.done();
  }
  o.done();
  return in;
}

Check ReadCheck(const QJsonValue& v, const std::string& path) {
  Object o(v, path);
  Check c;
  c.unit = o.word("unit", kUnitWords);
  c.mpe = o.number("mpe");
  c.centre = o.number("centre");
  c.deviation = o.number("deviation");
  c.expanded = o.number("expanded");
  c.insufficient = o.flag("insufficient");
  c.nearLimit = o.flag("near_limit");
  o.done();
  return c;
}

PointBudget ReadPoint(const QJsonValue& v, const std::string& path, Point expected) {
  Object o(v, path);
  PointBudget p;
  p.point = o.word("point", kPointWords);
  if (p.point != expected) Refuse(o.at("point"), "is not the point of its place");
  p.t = o.number("t");
  p.slope = o.number("slope");
  p.standardSensitivity = o.number("standard_sensitivity");
  p.thermometerSensitivity = o.number("thermometer_sensitivity");
  p.rows = o.whole("rows");
  const QJsonArray components = o.array("components");
  for (qsizetype i = 0; i < components.size(); ++i) {
    const std::string place = Entry(o.at("components"), i);
    const QJsonArray c = List(components[i], place, 8);
    Component component;
    component.name = TextOf(c[0], Entry(place, 0));
    component.value = NumberOf(c[1], Entry(place, 1));
    component.unit = WordIn(c[2], Entry(place, 2), kUnitWords);
    component.distribution = WordIn(c[3], Entry(place, 3), kDistributionWords);
    component.divisor = NumberOf(c[4], Entry(place, 4));
    component.sensitivity = NumberOf(c[5], Entry(place, 5));
    component.celsius = NumberOf(c[6], Entry(place, 6));
    component.ohms = NumberOf(c[7], Entry(place, 7));
    p.components.push_back(std::move(component));
  }
  const QJsonArray missing = o.array("missing");
  for (qsizetype i = 0; i < missing.size(); ++i) p.missing.push_back(TextOf(missing[i], Entry(o.at("missing"), i)));
  const QJsonValue combined = o.member("combined");
  if (!combined.isNull()) {
    Object c(combined, o.at("combined"));
    Combined result;
    result.celsius = c.number("celsius");
    result.ohms = c.number("ohms");
    result.expandedCelsius = c.text("expanded_celsius");
    result.expandedOhms = c.text("expanded_ohms");
    const QJsonArray checks = c.array("checks");
    for (qsizetype i = 0; i < checks.size(); ++i) result.checks.push_back(ReadCheck(checks[i], Entry(c.at("checks"), i)));
    c.done();
    p.combined = std::move(result);
  }
  o.done();
  return p;
}

AlphaBudget ReadAlpha(const QJsonValue& v) {
  Object o(v, "alpha");
  AlphaBudget a;
  a.sensitivity0 = o.number("sensitivity_0");
  a.sensitivity100 = o.number("sensitivity_100");
  const QJsonValue result = o.member("result");
  if (!result.isNull()) {
    Object r(result, o.at("result"));
    AlphaResult alpha;
    alpha.correlation = r.number("correlation");
    alpha.standard = r.number("standard");
    alpha.expanded = r.text("expanded");
    alpha.check = ReadCheck(r.member("check"), r.at("check"));
    r.done();
    a.result = std::move(alpha);
  }
  o.done();
  return a;
}

}  // namespace

std::string KeptText(const Inputs& inputs, const Budget& budget) {
  QJsonArray points;
  for (const PointBudget& p : budget.points) points.append(Write(p));
  const QJsonObject kept{{"version", kVersion},
                         {"inputs", Write(inputs)},
                         {"points", points},
                         {"alpha", Write(budget.alpha)}};
  return QJsonDocument(kept).toJson(QJsonDocument::Compact).toStdString();
}

Kept ReadKept(std::string_view text) {
  Kept kept;
  if (text.empty()) return kept;
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  if (error.error != QJsonParseError::NoError)
    throw KeptFormError("the kept uncertainty budget is not readable: " + error.errorString().toStdString() +
                        " at character " + std::to_string(error.offset));
  if (!document.isObject()) Refuse("the text", "is not an object");
  Object o(document.object(), "the text");
  if (o.whole("version") != kVersion) Refuse("the version", "is not one this program reads");
  kept.inputs = ReadInputs(o.member("inputs"));
  const QJsonArray points = o.array("points", 3);
  for (Point p : kPoints)
    kept.budget.points[Index(p)] =
        ReadPoint(points[static_cast<qsizetype>(Index(p))], Entry("points", static_cast<qsizetype>(Index(p))), p);
  kept.budget.alpha = ReadAlpha(o.member("alpha"));
  o.done();
  kept.evaluated = true;
  return kept;
}

}  // namespace uncertainty
