// The row codec: the canonical form of a kept row and its digest, the record's values and its JSON
// texts (see db/RowCodec.h for the form byte for byte).
#include "db/RowCodec.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "db/internal/Session.h"

namespace db {
namespace {

// The escape JSON requires for a quote, a backslash or a control character. The kept texts have
// their own writer, not jsontext's: their bytes are hashed into the chain and never change, and they
// write U+0008 and U+000C as \b and \f where jsontext writes \u0008 and \u000c.
void AppendEscape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

// A JSON string of a text in UTF-8: the escapes JSON requires, everything else as it is.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  const char* at = utf8.data();
  const char* const end = at + utf8.size();
  const char* plain = at;
  for (; at != end; ++at) {
    const auto c = static_cast<unsigned char>(*at);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(plain, at - plain);
    plain = at + 1;
    AppendEscape(out, c);
  }
  out.append(plain, at - plain);
  out += '"';
}

// The same from a Qt text, encoded to UTF-8 on the way (no text made in between: this runs for every
// field of every record kept).
void AppendJsonString(std::string& out, const QString& text) {
  out += '"';
  const auto* at = reinterpret_cast<const char16_t*>(text.utf16());
  const char16_t* const end = at + text.size();
  for (; at != end; ++at) {
    char32_t c = *at;
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      out += char(c);
      continue;
    }
    if (c < 0x80) {
      AppendEscape(out, static_cast<unsigned char>(c));
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && at + 1 != end && at[1] >= 0xDC00 && at[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(at[1]) - 0xDC00);
      ++at;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate, as Qt's own conversion writes it
    }
    if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
    }
    out += char(0x80 | (c & 0x3F));
  }
  out += '"';
}

// at on the last digit; false when four such digits do not follow.
bool ReadHexUnit(const QChar*& at, const QChar* end, char16_t& unit) {
  if (end - at < 5) return false;
  unit = 0;
  for (int i = 1; i <= 4; ++i) {
    const char16_t c = at[i].unicode();
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    if (digit < 0) return false;
    unit = char16_t(unit * 16 + digit);
  }
  at += 4;
  return true;
}

// Reads a JSON string starting at its opening quote: returns the text (a view of the stored text
// when it holds no escape, else decoded into scratch) and moves at past the closing quote; false
// when it is not a string of JSON.
bool ReadJsonString(const QChar*& at, const QChar* end, QStringView& text, QString& scratch) {
  if (at == end || *at != QLatin1Char('"')) return false;
  const QChar* const start = ++at;
  while (at != end && *at != QLatin1Char('"') && *at != QLatin1Char('\\') && at->unicode() >= 0x20) ++at;
  if (at == end) return false;
  if (*at == QLatin1Char('"')) {
    text = QStringView(start, at - start);
    ++at;
    return true;
  }
  scratch = QString(start, at - start);
  while (at != end) {
    const char16_t c = at->unicode();
    if (c == u'"') {
      ++at;
      text = scratch;
      return true;
    }
    if (c < 0x20) return false;
    if (c != u'\\') {
      scratch += *at++;
      continue;
    }
    if (++at == end) return false;
    switch (at->unicode()) {
      case u'"': scratch += QLatin1Char('"'); break;
      case u'\\': scratch += QLatin1Char('\\'); break;
      case u'/': scratch += QLatin1Char('/'); break;
      case u'b': scratch += QLatin1Char('\b'); break;
      case u'f': scratch += QLatin1Char('\f'); break;
      case u'n': scratch += QLatin1Char('\n'); break;
      case u'r': scratch += QLatin1Char('\r'); break;
      case u't': scratch += QLatin1Char('\t'); break;
      case u'u': {
        // A UTF-16 unit; a pair of them (a character beyond the first 65,536) is written as two
        // escapes one after the other. A unit of a pair alone is left to Qt's reader.
        char16_t unit = 0;
        if (!ReadHexUnit(at, end, unit)) return false;
        if (QChar::isLowSurrogate(unit)) return false;
        if (QChar::isHighSurrogate(unit)) {
          char16_t low = 0;
          if (end - at < 3 || at[1] != QLatin1Char('\\') || at[2] != QLatin1Char('u')) return false;
          at += 2;
          if (!ReadHexUnit(at, end, low) || !QChar::isLowSurrogate(low)) return false;
          scratch += QChar(unit);
          unit = low;
        }
        scratch += QChar(unit);
        break;
      }
      default:
        return false;
    }
    ++at;
  }
  return false;
}


// The value columns of a described table, looked up once; those of another table made in own.
const std::vector<const Column*>& ValueColumnsOf(const Table& table, std::vector<const Column*>& own) {
  static const std::vector<std::pair<const Table*, std::vector<const Column*>>> described = [] {
    std::vector<std::pair<const Table*, std::vector<const Column*>>> list;
    for (const Table* t : Tables()) list.emplace_back(t, ValueColumns(*t));
    return list;
  }();
  for (const auto& [known, columns] : described)
    if (known == &table) return columns;
  return own = ValueColumns(table);
}

void AppendCanonicalForm(QByteArray& form, const std::vector<const Column*>& columns, const Cells& cells) {
  char number[32];
  const auto appendNumber = [&](QByteArray& to, auto value, int base) {
    const auto [end, error] = std::to_chars(number, number + sizeof number, value, base);
    (void)error;
    to.append(number, end - number);
  };
  for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
    const Cell& cell = cells[i];
    if (columns[i]->digestWhenSet && AtDefault(cell)) continue;
    form += columns[i]->name;
    form += '=';
    if (cell.null) {
      form += "N\n";
      continue;
    }
    switch (cell.kind) {
      case Cell::Kind::Text:
        form += 'T';
        appendNumber(form, cell.utf8.size(), 10);
        form += ':';
        form += cell.utf8;
        break;
      case Cell::Kind::Real: {
        quint64 bits = 0;
        std::memcpy(&bits, &cell.real, sizeof bits);
        form += 'R';
        static constexpr char kHex[] = "0123456789abcdef";
        for (int shift = 60; shift >= 0; shift -= 4) form += kHex[(bits >> shift) & 0xF];
        break;
      }
      case Cell::Kind::Integer:
        form += 'I';
        appendNumber(form, cell.integer, 10);
        break;
    }
    form += '\n';
  }
}

}  // namespace

// The field texts of a record from the JSON object stored for them. The form FieldsJson writes (no
// white space, string values, keys in order) is read directly, each key shared with the record
// read before where it is the same: this runs for every record read, a hundred fields each, and
// Qt's JSON reader with a map insertion per field cost more than the rest of the record. Any
// other JSON object of texts is read by Qt's reader. False when the text is no such object.
bool FieldsFrom(const QString& json, QMap<QString, QString>& fields, QString& problem) {
  thread_local std::vector<QString> previousKeys;
  fields.clear();
  const QChar* at = json.constData();
  const QChar* const end = at + json.size();
  bool direct = at != end && *at++ == QLatin1Char('{');
  std::size_t n = 0;
  QString keyScratch, valueScratch;
  if (direct && at != end && *at == QLatin1Char('}')) {
    ++at;
  } else {
    while (direct) {
      QStringView key, value;
      if (!ReadJsonString(at, end, key, keyScratch) || at == end || *at++ != QLatin1Char(':') ||
          !ReadJsonString(at, end, value, valueScratch) || at == end) {
        direct = false;
        break;
      }
      if (n < previousKeys.size()) {
        if (previousKeys[n] != key) previousKeys[n] = key.toString();
      } else {
        previousKeys.push_back(key.toString());
      }
      fields.insert(fields.cend(), previousKeys[n], value.toString());  // in order: at the end
      ++n;
      const QChar next = *at++;
      if (next == QLatin1Char('}')) break;
      if (next != QLatin1Char(',')) direct = false;
    }
  }
  if (direct && at == end) return true;

  fields.clear();
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    problem = error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not an object");
    return false;
  }
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) fields.insert(it.key(), it.value().toString());
  return true;
}

QByteArray EquipmentJson(const QList<VerificationRecord::Equipment>& equipment) {
  if (equipment.isEmpty()) return QByteArray("");
  std::string out("[");
  for (qsizetype i = 0; i < equipment.size(); ++i) {
    const VerificationRecord::Equipment& e = equipment[i];
    if (i > 0) out += ',';
    const std::pair<const char*, QString> members[] = {
        {"kind", e.kind},     {"name", e.name},
        {"model", e.model},   {"serial", e.serial},
        {"certificate_number", e.certificateNumber},
        {"due", e.due.isValid() ? e.due.toString(Qt::ISODate) : QString::fromLatin1("")},
        {"in_force", QString::fromLatin1(e.inForce ? "1" : "0")}};
    out += '{';
    bool first = true;
    for (const auto& [key, value] : members) {
      if (!first) out += ',';
      first = false;
      AppendJsonString(out, std::string_view(key));
      out += ':';
      AppendJsonString(out, value);
    }
    out += '}';
  }
  out += ']';
  return QByteArray(out.data(), qsizetype(out.size()));
}

// Reads the four hexadecimal digits of a UTF-16 escape (at points at its u) into unit and leaves

bool EquipmentFrom(const QString& text, QList<VerificationRecord::Equipment>& equipment, QString& problem) {
  equipment.clear();
  if (text.isEmpty()) return true;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) {
    problem = error.errorString();
    return false;
  }
  for (const QJsonValue& value : document.array()) {
    const QJsonObject o = value.toObject();
    VerificationRecord::Equipment e;
    e.kind = o.value(QLatin1String("kind")).toString();
    e.name = o.value(QLatin1String("name")).toString();
    e.model = o.value(QLatin1String("model")).toString();
    e.serial = o.value(QLatin1String("serial")).toString();
    e.certificateNumber = o.value(QLatin1String("certificate_number")).toString();
    e.due = QDate::fromString(o.value(QLatin1String("due")).toString(), Qt::ISODate);
    e.inForce = o.value(QLatin1String("in_force")).toString() != QLatin1String("0");
    equipment << e;
  }
  return true;
}

// ---- cells ------------------------------------------------------------------------------------------

Cell Cell::OfText(const QString& text) {
  return text.isEmpty() ? OfUtf8(QByteArray("")) : OfUtf8(text.toUtf8());
}

Cell Cell::OfUtf8(QByteArray utf8) {
  Cell cell;
  cell.kind = Kind::Text;
  cell.utf8 = std::move(utf8);
  if (cell.utf8.isNull()) cell.utf8 = QByteArray("");
  return cell;
}

Cell Cell::OfReal(double value) {
  Cell cell;
  cell.kind = Kind::Real;
  cell.real = value;
  return cell;
}

Cell Cell::OfInteger(qint64 value) {
  Cell cell;
  cell.kind = Kind::Integer;
  cell.integer = value;
  return cell;
}

Cell Cell::OfReference(qint64 id) {
  Cell cell = OfInteger(id);
  cell.null = id == 0;
  return cell;
}

Cell Cell::OfDate(const QDate& date) {
  Cell cell;
  cell.null = !date.isValid();
  if (!cell.null) cell.utf8 = date.toString(Qt::ISODate).toLatin1();
  return cell;
}

QByteArray FieldsJson(const QMap<QString, QString>& fields) {
  thread_local std::string out;
  out.clear();
  out.reserve(std::size_t(fields.size()) * 24);
  out += '{';
  bool first = true;
  for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
    if (!first) out += ',';
    first = false;
    AppendJsonString(out, it.key());
    out += ':';
    AppendJsonString(out, it.value());
  }
  out += '}';
  return QByteArray(out.data(), qsizetype(out.size()));
}
// ---- rows -------------------------------------------------------------------------------------------

std::vector<const Column*> ValueColumns(const Table& table) {
  std::vector<const Column*> columns;
  for (const Column& c : table.columns)
    if (c.kind != ColumnKind::Key && c.kind != ColumnKind::KeyReference &&
        c.kind != ColumnKind::ChainNumber && c.kind != ColumnKind::Digest && !c.progress)
      columns.push_back(&c);
  return columns;
}

Cells CellsByName(const Table& table, NamedCell* named, std::size_t count) {
  std::vector<const Column*> own;
  const std::vector<const Column*>& columns = ValueColumnsOf(table, own);
  Cells cells;
  cells.reserve(columns.size());
  // The values of a row are mostly given in the described order: then they are taken as they come
  // (this runs for every record kept); else each column is looked up among the names.
  bool inOrder = count == columns.size();
  for (std::size_t i = 0; inOrder && i < count; ++i) inOrder = std::strcmp(named[i].column, columns[i]->name) == 0;
  if (inOrder) {
    for (std::size_t i = 0; i < count; ++i) cells.push_back(std::move(named[i].cell));
    return cells;
  }
  std::vector<const char*> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) names.push_back(named[i].column);
  for (const std::size_t at : PlacesByName(table, columns, names)) cells.push_back(std::move(named[at].cell));
  return cells;
}

Cells RecordCells(const VerificationRecord& r) {
  return CellsByName(RecordsTable(),
                     {{"saved_at", Cell::OfText(UtcText(r.savedAt))},
                      {"station", Cell::OfText(r.station)},
                      {"operator_name", Cell::OfText(r.operatorName)},
                      {"serial", Cell::OfText(r.serial)},
                      {"maker", Cell::OfText(r.maker)},
                      {"model", Cell::OfText(r.model)},
                      {"sensor", Cell::OfText(r.sensor)},
                      {"accuracy_class", Cell::OfText(r.accuracyClass)},
                      {"ambient", Cell::OfText(r.ambient)},
                      {"humidity", Cell::OfText(r.humidity)},
                      {"note", Cell::OfText(r.note)},
                      {"standard_serial", Cell::OfText(r.standardSerial)},
                      {"certificate_id", Cell::OfReference(r.certificateId)},
                      {"certificate_number", Cell::OfText(r.certificateNumber)},
                      {"certificate_due", Cell::OfDate(r.certificateDue)},
                      {"a8", Cell::OfReal(r.a8)},
                      {"b8", Cell::OfReal(r.b8)},
                      {"rtp", Cell::OfReal(r.rtp)},
                      {"w100", Cell::OfReal(r.w100)},
                      {"measured_rtp_used", Cell::OfInteger(r.measuredRtpUsed ? 1 : 0)},
                      {"fields", Cell::OfUtf8(FieldsJson(r.fields))},
                      {"overall_verdict", Cell::OfText(r.overallVerdict)},
                      {"program_version", Cell::OfText(r.programVersion)},
                      {"client", Cell::OfText(r.client)},
                      {"client_address", Cell::OfText(r.clientAddress)},
                      {"verification_date", Cell::OfDate(r.verificationDate)},
                      {"place", Cell::OfText(r.place)},
                      {"verification_kind", Cell::OfText(r.verificationKind)},
                      {"element_type", Cell::OfText(r.elementType)},
                      {"wiring", Cell::OfText(r.wiring)},
                      {"appearance", Cell::OfText(r.appearance)},
                      {"appearance_remark", Cell::OfText(r.appearanceRemark)},
                      {"insulation", Cell::OfText(r.insulation)},
                      {"insulation_limit", Cell::OfText(r.insulationLimit)},
                      {"insulation_verdict", Cell::OfText(r.insulationVerdict)},
                      {"checker", Cell::OfText(r.checker)},
                      {"standard_grade", Cell::OfText(r.standardGrade)},
                      {"standard_expired", Cell::OfInteger(r.standardExpired ? 1 : 0)},
                      {"equipment", Cell::OfUtf8(EquipmentJson(r.equipment))},
                      {"warnings", Cell::OfText(r.warnings)},
                      {"raw_readings", Cell::OfText(r.rawReadings)},
                      {"accepted_outliers", Cell::OfText(r.acceptedOutliers)},
                      {"uncertainty", Cell::OfText(r.uncertainty)},
                      {"uncertainty_0", Cell::OfText(r.pointUncertainty[0])},
                      {"uncertainty_100", Cell::OfText(r.pointUncertainty[1])},
                      {"uncertainty_t", Cell::OfText(r.pointUncertainty[2])},
                      {"uncertainty_alpha", Cell::OfText(r.alphaUncertainty)}});
}

Cells VoidCells(const QString& reason, const QString& voidedBy, const QDateTime& voidedAt) {
  return CellsByName(VoidsTable(), {{"reason", Cell::OfText(reason)},
                                    {"voided_by", Cell::OfText(voidedBy)},
                                    {"voided_at", Cell::OfText(UtcText(voidedAt))}});
}

// ---- the canonical form and the digest --------------------------------------------------------------

bool AtDefault(const Cell& cell) {
  if (cell.null) return true;
  switch (cell.kind) {
    case Cell::Kind::Text:
      return cell.utf8.isEmpty();
    case Cell::Kind::Integer:
      return cell.integer == 0;
    case Cell::Kind::Real:
      return false;
  }
  return false;
}

QByteArray CanonicalForm(const Table& table, const Cells& cells) {
  std::vector<const Column*> own;
  QByteArray form;
  AppendCanonicalForm(form, ValueColumnsOf(table, own), cells);
  return form;
}

QByteArray Digest(const Table& table, const Cells& cells) {
  std::vector<const Column*> own;
  // One buffer a thread: this runs for every record kept and every entry audited.
  thread_local QByteArray form;
  form.clear();
  form.reserve(4096);
  AppendCanonicalForm(form, ValueColumnsOf(table, own), cells);
  return Sha256Hex(form);
}

QByteArray Sha256Hex(const QByteArray& bytes) {
  // One hasher a thread, reset for each use.
  thread_local QCryptographicHash hasher(QCryptographicHash::Sha256);
  hasher.reset();
  hasher.addData(bytes);
  return hasher.result().toHex();
}

}  // namespace db
