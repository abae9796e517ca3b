// The kept form is written by hand, every object's members in the order of their keys and every
// double as the shortest text that reads back to it, and read with Qt's JSON reader, which gives
// those doubles back exactly.
#include "uncertainty/Kept.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

#include "jsontext/JsonText.h"

namespace uncertainty {
namespace {

// The kept form's version: a text of another version is not read as this one.
constexpr int kVersion = 1;

// Pairs an enumerator with the word that stands for it in the kept text. WordOf searches a table
// of these by value when writing, WordIn by text when reading, so a word changed here makes texts
// that hold the old one unreadable.
template <typename E>
struct Word {
  E value;
  const char* text;
};
// Values and words must each be unique within a table, because both searches stop at the first
// match; the order of the entries is free.
constexpr Word<Point> kPointWords[] = {{Point::Zero, "0"}, {Point::Hundred, "100"}, {Point::Third, "t"}};
constexpr Word<Wiring> kWiringWords[] = {{Wiring::FourWire, "four-wire"}, {Wiring::ThreeWire, "three-wire"}};
constexpr Word<MeterAccuracy::Kind> kMeterWords[] = {{MeterAccuracy::Kind::PartsPerMillion, "ppm"},
                                                    {MeterAccuracy::Kind::Ohms, "ohms"}};
constexpr Word<Unit> kUnitWords[] = {
    {Unit::Celsius, "celsius"}, {Unit::Ohm, "ohm"}, {Unit::PerCelsius, "per-celsius"}};
constexpr Word<Distribution> kDistributionWords[] = {{Distribution::Normal, "normal"},
                                                     {Distribution::Rectangular, "rectangular"}};

// ---- writing ------------------------------------------------------------------------------------

// The text written as it goes, a comma before every member or entry but the first of its object or
// list. The writers below give every object's members in the order of their keys.
class Writer {
 public:
  // Keeps a reference, so the string must outlive the writer, and appends to whatever it already
  // holds.
  explicit Writer(std::string& out) : out_(out) {}

  // The bracket is itself a value and takes a comma if something stands before it. Nesting is not
  // recorded, so the caller must pass the matching bracket to close().
  Writer& open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
    return *this;
  }
  Writer& close(char bracket) {
    out_ += bracket;
    // Whatever follows a closed bracket takes a comma, even after an empty list: three points
    // without rows come out as [[],[],[]].
    first_ = false;
    return *this;
  }
  // A key is one of the plain words below (see word()).
  Writer& key(std::string_view name) {
    // word() puts the comma before the key where one is due; setting first_ again keeps a comma
    // from landing between the colon and the value. A bath with neither value given becomes
    // {"stability":null,"uniformity":null}.
    word(name);
    out_ += ':';
    first_ = true;
    return *this;
  }
  // A budget states the same numbers many times (√3, the sensitivities, the laboratory's values at
  // every point): each is formatted once and its text copied after that.
  Writer& number(double x) {
    separate();
    // The bit pattern identifies a number here, not its value, so 0 and −0 stay apart although
    // they compare equal.
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // The multiplication mixes the bits and the shift by 59 keeps the top 5 of 64, an index from 0
    // to 31. A different size of remembered_ needs a different shift.
    Remembered& slot = remembered_[(bits * 0x9E3779B97F4A7C15ULL) >> 59];
    // The length has to be tested as well: the bits of 0.0 are all zero, like those of a slot not
    // yet filled, which would otherwise match and append nothing, leaving a key without its value.
    if (slot.length != 0 && slot.bits == bits) {
      out_.append(slot.text, slot.length);
      return *this;
    }
    const std::size_t start = out_.size();
    jsontext::AppendNumber(out_, x);
    const std::size_t length = out_.size() - start;
    // A text that does not fit the slot is simply formatted again next time. One that fits
    // replaces what the slot held, so two numbers sharing a slot cost time but cannot get each
    // other's text, as the bits are compared first.
    if (length <= sizeof slot.text) {
      slot.bits = bits;
      slot.length = static_cast<unsigned char>(length);
      out_.copy(slot.text, length, start);
    }
    return *this;
  }
  Writer& whole(int n) {
    separate();
    out_ += std::to_string(n);
    return *this;
  }
  // An absent value is written as null and not left out, because Object::member refuses an object
  // that lacks the key.
  Writer& optional(const std::optional<double>& x) {
    if (x) return number(*x);
    separate();
    out_ += "null";
    return *this;
  }
  Writer& text(std::string_view t) {
    separate();
    jsontext::AppendString(out_, t);
    return *this;
  }
  // One of the budget's own plain words (a component's name, a unit): nothing in it to escape.
  Writer& word(std::string_view t) {
    separate();
    out_ += '"';
    out_ += t;
    out_ += '"';
    return *this;
  }
  Writer& flag(bool b) {
    separate();
    out_ += b ? "true" : "false";
    return *this;
  }
  Writer& null() {
    separate();
    out_ += "null";
    return *this;
  }

 private:
  // Runs before every value, key and opening bracket, and leaves first_ false so that the next one
  // in the same object or list takes a comma.
  void separate() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  // One slot of the memory number() keeps. The text has no terminator; length says how much of it
  // counts.
  struct Remembered {
    std::uint64_t bits = 0;
    unsigned char length = 0;  // 0: empty
    char text[31];
  };
  std::string& out_;
  // True while the next thing written takes no comma: at the very start, after an opening bracket
  // and after a key.
  bool first_ = true;
  std::array<Remembered, 32> remembered_{};
};

// The tables above list every enumerator of their types. One added to a type without an entry in
// its table would fall through to the last return.
template <typename E, std::size_t N>
const char* WordOf(const Word<E> (&words)[N], E value) {
  for (const Word<E>& w : words)
    if (w.value == value) return w.text;
  return "";
}

// Writes its own key before the object, so it must be called inside an open object. A new member
// belongs at its sorted place here and must also be read in ReadInputs, whose done() otherwise
// refuses the text.
void Write(Writer& w, const Inputs& in) {
  w.key("inputs").open('{');
  w.key("baths").open('[');
  for (const Bath& b : in.baths)
    w.open('{').key("stability").optional(b.stability).key("uniformity").optional(b.uniformity).close('}');
  w.close(']');
  const Certificate& c = in.certificate;
  w.key("certificate").open('{');
  w.key("a8").number(c.a8).key("b8").number(c.b8);
  w.key("coverage_factor").optional(c.coverageFactor).key("expanded").optional(c.expanded);
  w.key("rtp").number(c.Rtp).key("w100").number(c.W100);
  w.close('}');
  const Laboratory& lab = in.laboratory;
  w.key("laboratory").open('{');
  w.key("lead_mismatch").optional(lab.leadMismatch);
  w.key("minimum_rows");
  if (lab.minimumRows)
    w.whole(*lab.minimumRows);
  else
    w.null();
  w.key("pooled_deviation").open('[');
  for (const std::optional<double>& s : lab.pooledDeviation) w.optional(s);
  w.close(']');
  w.key("self_heating").optional(lab.selfHeating).key("standard_stability").optional(lab.standardStability);
  w.close('}');
  w.key("meter");
  // A given meter is written with the fields of both kinds, so those its kind does not use also
  // come back as they were; no meter at all is a single null.
  if (in.meter) {
    const MeterAccuracy& m = *in.meter;
    w.open('{').key("kind").word(WordOf(kMeterWords, m.kind));
    w.key("of_range").number(m.ofRange).key("of_reading").number(m.ofReading).key("ohms").number(m.ohms);
    w.key("ranges").open('[');
    for (double r : m.ranges) w.number(r);
    w.close(']').close('}');
  } else {
    w.null();
  }
  // A row as a list: the standard's and the thermometer's reading, then for three wires their Rb.
  const bool threeWire = in.wiring == Wiring::ThreeWire;
  w.key("rows").open('[');
  for (const std::vector<Row>& point : in.rows) {
    w.open('[');
    for (const Row& r : point) {
      w.open('[').text(r.standard).text(r.thermometer);
      // This makes four texts for a three-wire row against two for a four-wire one, the counts
      // ReadInputs insists on.
      if (threeWire) w.text(r.standardB).text(r.thermometerB);
      w.close(']');
    }
    w.close(']');
  }
  w.close(']');
  const RunTexts& run = in.run;
  w.key("run").open('{');
  w.key("bath_deviation_0").text(run.bathDeviation0).key("class").text(run.accuracyClass);
  w.key("decimal_separator").text(run.decimalSeparator).key("delta_alpha").text(run.deltaAlpha);
  w.key("points").open('[');
  for (const PointTexts& p : run.points)
    w.open('{')
        .key("corrected_resistance").text(p.correctedResistance)
        .key("standard").text(p.standardReading)
        .key("table1_deviation").text(p.table1Deviation)
        .key("thermometer").text(p.thermometerReading)
        .close('}');
  w.close(']');
  w.key("sensor").text(run.sensor).key("t").text(run.t);
  w.close('}');
  w.key("wiring").word(WordOf(kWiringWords, in.wiring));
  w.close('}');
}

// Writes a bare object without a key, so that it can serve both as an entry of a point's checks
// and as the value of the key written before it for α.
void Write(Writer& w, const Check& c) {
  w.open('{');
  w.key("centre").number(c.centre).key("deviation").number(c.deviation).key("expanded").number(c.expanded);
  w.key("insufficient").flag(c.insufficient).key("mpe").number(c.mpe).key("near_limit").flag(c.nearLimit);
  w.key("unit").word(WordOf(kUnitWords, c.unit));
  w.close('}');
}

void Write(Writer& w, const PointBudget& p) {
  w.open('{');
  w.key("combined");
  if (p.combined) {
    const Combined& c = *p.combined;
    w.open('{').key("celsius").number(c.celsius).key("checks").open('[');
    for (const Check& check : c.checks) Write(w, check);
    w.close(']');
    // The stated uncertainties are kept as texts, so their two digits come back exactly as stated;
    // they consist of digits, a full stop and perhaps an exponent, and need no escaping.
    w.key("expanded_celsius").word(c.expandedCelsius).key("expanded_ohms").word(c.expandedOhms);
    w.key("ohms").number(c.ohms).close('}');
  } else {
    w.null();
  }
  // A component as a list: name, value, unit, distribution, divisor, sensitivity (its contributions
  // are these numbers' product and quotient, Component::celsius and ohms).
  w.key("components").open('[');
  // ReadPoint finds these six by position, so their order here and its indices 0 to 5 must change
  // together.
  for (const Component& c : p.components)
    w.open('[')
        .word(c.name).number(c.value).word(WordOf(kUnitWords, c.unit))
        .word(WordOf(kDistributionWords, c.distribution)).number(c.divisor).number(c.sensitivity)
        .close(']');
  w.close(']');
  w.key("missing").open('[');
  for (const std::string& m : p.missing) w.word(m);
  w.close(']');
  w.key("point").word(WordOf(kPointWords, p.point)).key("rows").whole(p.rows).key("slope").number(p.slope);
  w.key("standard_sensitivity").number(p.standardSensitivity).key("t").number(p.t);
  w.key("thermometer_sensitivity").number(p.thermometerSensitivity);
  w.close('}');
}

// Like the writer for Inputs, this one writes its own key. The two sensitivities are written even
// where there is no result.
void Write(Writer& w, const AlphaBudget& a) {
  w.key("alpha").open('{').key("result");
  if (a.result) {
    w.open('{').key("check");
    Write(w, a.result->check);
    w.key("correlation").number(a.result->correlation).key("expanded").word(a.result->expanded);
    w.key("standard").number(a.result->standard).close('}');
  } else {
    w.null();
  }
  w.key("sensitivity_0").number(a.sensitivity0).key("sensitivity_100").number(a.sensitivity100);
  w.close('}');
}

// ---- reading ------------------------------------------------------------------------------------

[[noreturn]] void Refuse(const std::string& path, const char* what) {
  // Since this throws and never returns, the readers below may use a value straight after its
  // check, and WordIn needs no return after its loop.
  throw KeptFormError("the kept uncertainty budget is not readable: " + path + " " + what);
}

// Builds the place a refusal names, counting from 0: Entry(Entry("inputs.rows", 1), 0) gives
// inputs.rows[1][0], the first row at 100 °C.
std::string Entry(const std::string& path, qsizetype i) { return path + "[" + std::to_string(i) + "]"; }

// Each value read as what it must be, or refused naming its place.
double NumberOf(const QJsonValue& v, const std::string& path) {
  if (!v.isDouble()) Refuse(path, "is not a number");
  return v.toDouble();
}
// Only a null means that the value was not given; a 0 stays a value of its own.
std::optional<double> OptionalOf(const QJsonValue& v, const std::string& path) {
  if (v.isNull()) return std::nullopt;
  if (!v.isDouble()) Refuse(path, "is neither a number nor null");
  return v.toDouble();
}
int WholeOf(const QJsonValue& v, const std::string& path) {
  const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
  // 2.5 is refused because its truncation is 2. The bound of 1e9 keeps the cast below within a
  // 32-bit int, whose largest value is 2147483647; casting a double outside the range of int is
  // undefined. The NaN above only stands in for a value that is no number, which isDouble()
  // refuses.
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
  // Callers that pass a size rely on this check and index the entries without testing again.
  if (size >= 0 && v.toArray().size() != size) Refuse(path, "has not the number of entries it needs");
  return v.toArray();
}
template <typename E, std::size_t N>
E WordIn(const QJsonValue& v, const std::string& path, const Word<E> (&words)[N]) {
  // The match is exact, capitals included.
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

  // Counts each key found, for done(), so a reader must ask for a key only once: a second read
  // would raise the count and could hide an unknown member. A missing key is refused here, while a
  // null is handed back for the caller to judge.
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
    // Comparing counts is enough because each key read was present and read once. A bath with
    // stability, uniformity and a third member gives 2 against 3 and is refused.
    if (read_ != object_.size()) Refuse(path_, "holds members the budget does not know");
  }

 private:
  QJsonObject object_;
  std::string path_;
  qsizetype read_ = 0;
};

PointTexts ReadPointTexts(const QJsonValue& v, const std::string& path) {
  Object o(v, path);
  // The texts stand in the order of PointTexts' members, not in that of the keys; all four are
  // strings, so a swap would compile.
  PointTexts p{o.text("standard"), o.text("thermometer"), o.text("table1_deviation"),
               o.text("corrected_resistance")};
  o.done();
  return p;
}

// Takes the members by key, so they need not be read in the order they were written. Each nested
// object gets its own Object and its own done(), so an unknown member is refused at whatever level
// it stands.
Inputs ReadInputs(const QJsonValue& value) {
  Inputs in;
  Object o(value, "inputs");
  // Read first, although it is written last, because it decides how many texts each row below must
  // have.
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
      // Fills a four-wire row's two texts up to four with empty ones, so that r[2] and r[3] exist
      // below.
      r.resize(4);
      in.rows[static_cast<std::size_t>(p)].push_back({r[0], r[1], r[2], r[3]});
    }
  }
  {
    Object c(o.member("certificate"), o.at("certificate"));
    // The order is that of Certificate's members: the expanded uncertainty comes before the
    // coverage factor, the reverse of the written text. Both are optional numbers, so the compiler
    // would not notice an exchange.
    in.certificate = {c.number("a8"), c.number("b8"), c.number("rtp"), c.number("w100"),
                      c.optional("expanded"), c.optional("coverage_factor")};
    c.done();
  }
  const QJsonValue meter = o.member("meter");
  // A null leaves in.meter empty, which is how a laboratory without a stated meter accuracy is
  // told from one whose accuracy is 0.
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
    // Uniformity comes first, as in Bath, though the text holds stability first.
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
  // The two flags are taken as kept and not judged again from the numbers, so a record keeps the
  // judgement it was given even if Judge changes later.
  c.insufficient = o.flag("insufficient");
  c.nearLimit = o.flag("near_limit");
  o.done();
  return c;
}

PointBudget ReadPoint(const QJsonValue& v, const std::string& path, Point expected) {
  Object o(v, path);
  PointBudget p;
  p.point = o.word("point", kPointWords);
  // A point is named by its place in the list and by its word, and the two must agree: the budget
  // is indexed by Point, so an exchanged pair would show the 0 °C budget at 100 °C.
  if (p.point != expected) Refuse(o.at("point"), "is not the point of its place");
  p.t = o.number("t");
  p.slope = o.number("slope");
  p.standardSensitivity = o.number("standard_sensitivity");
  p.thermometerSensitivity = o.number("thermometer_sensitivity");
  p.rows = o.whole("rows");
  const QJsonArray components = o.array("components");
  for (qsizetype i = 0; i < components.size(); ++i) {
    const std::string place = Entry(o.at("components"), i);
    const QJsonArray c = List(components[i], place, 6);
    Component component;
    const std::string name = TextOf(c[0], Entry(place, 0));
    const auto known = std::find(std::begin(kComponentNames), std::end(kComponentNames), name);
    if (known == std::end(kComponentNames)) Refuse(Entry(place, 0), "is not a component the budget knows");
    // Component::name is a view, so it must refer to the constant table and not to the local
    // string name, which is gone at the end of this pass of the loop.
    component.name = *known;
    component.value = NumberOf(c[1], Entry(place, 1));
    component.unit = WordIn(c[2], Entry(place, 2), kUnitWords);
    component.distribution = WordIn(c[3], Entry(place, 3), kDistributionWords);
    component.divisor = NumberOf(c[4], Entry(place, 4));
    component.sensitivity = NumberOf(c[5], Entry(place, 5));
    p.components.push_back(std::move(component));
  }
  const QJsonArray missing = o.array("missing");
  // Unlike a component's name, the name of a missing input is accepted as any text.
  for (qsizetype i = 0; i < missing.size(); ++i)
    p.missing.push_back(TextOf(missing[i], Entry(o.at("missing"), i)));
  const QJsonValue combined = o.member("combined");
  // A null leaves p.combined empty, the state of a point that lacks an input; the key itself must
  // still be there.
  if (!combined.isNull()) {
    Object c(combined, o.at("combined"));
    Combined result;
    result.celsius = c.number("celsius");
    result.ohms = c.number("ohms");
    result.expandedCelsius = c.text("expanded_celsius");
    result.expandedOhms = c.text("expanded_ohms");
    const QJsonArray checks = c.array("checks");
    for (qsizetype i = 0; i < checks.size(); ++i)
      result.checks.push_back(ReadCheck(checks[i], Entry(c.at("checks"), i)));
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
    // For r the check counts as one member; ReadCheck counts the check's own members with an
    // Object of its own.
    alpha.check = ReadCheck(r.member("check"), r.at("check"));
    r.done();
    a.result = std::move(alpha);
  }
  o.done();
  return a;
}

}  // namespace

// Writes the members alpha, inputs, points and version, in that sorted order. The first two
// writers bring their own keys, while the key and the list of the points are opened here. ReadKept
// is the counterpart and must change with it, together with kVersion when the form changes.
std::string KeptText(const Inputs& inputs, const Budget& budget) {
  std::string text;
  // Starting room that spares repeated growth, not a limit.
  text.reserve(8192);
  Writer w(text);
  w.open('{');
  Write(w, budget.alpha);
  Write(w, inputs);
  w.key("points").open('[');
  for (const PointBudget& p : budget.points) Write(w, p);
  w.close(']');
  w.key("version").whole(kVersion);
  w.close('}');
  return text;
}

// Checks from the outside in: syntax, outer object, version, then each part. The first thing that
// does not fit ends the reading with a KeptFormError, so the caller gets no half-filled result.
Kept ReadKept(std::string_view text) {
  Kept kept;
  // An empty text is no error: it returns a Kept in its initial state, with nothing read into it.
  if (text.empty()) return kept;
  QJsonParseError error{};
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  // This comes before the test for an object, since a failed parse yields a null document, and the
  // message would then lose the cause and its position.
  if (error.error != QJsonParseError::NoError)
    throw KeptFormError("the kept uncertainty budget is not readable: " + error.errorString().toStdString() +
                        " at character " + std::to_string(error.offset));
  if (!document.isObject()) Refuse("the text", "is not an object");
  Object o(document.object(), "the text");
  // Checked before the other members are touched, so a text of another version is refused for its
  // version and not for some member that differs.
  if (o.whole("version") != kVersion) Refuse("the version", "is not one this program reads");
  kept.inputs = ReadInputs(o.member("inputs"));
  const QJsonArray points = o.array("points", 3);
  for (Point p : kPoints) {
    const auto i = static_cast<qsizetype>(Index(p));
    kept.budget.points[Index(p)] = ReadPoint(points[i], Entry("points", i), p);
  }
  kept.budget.alpha = ReadAlpha(o.member("alpha"));
  // Also refuses an unknown member beside the four read here.
  o.done();
  // Set last, after every refusal that could still throw, so it marks a text read to its end.
  kept.evaluated = true;
  return kept;
}

}  // namespace uncertainty
